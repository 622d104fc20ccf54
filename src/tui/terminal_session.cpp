#include "tui/terminal_session.hpp"

#include <curses.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <initializer_list>

namespace tarnwick {
namespace {

constexpr int kEndingSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGQUIT,
                                  SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ};

volatile std::sig_atomic_t gTerminate = 0;
termios gOriginal{};
bool gHaveOriginal = false;

void onTerminate(int) {
    gTerminate = 1;
}

// Only async-signal-safe calls: put the terminal modes back, leave the alternate screen, show
// the cursor and stop mouse reports, then let the signal do what it would have done.
void onCrash(int signal) {
    if (gHaveOriginal) tcsetattr(STDIN_FILENO, TCSANOW, &gOriginal);
    static const char kReset[] =
        "\033[?1000l\033[?1002l\033[?1006l\033[0m\033[?25h\033[?1l\033>\033[?1049l\r\n";
    [[maybe_unused]] const auto written = write(STDOUT_FILENO, kReset, sizeof kReset - 1);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void install(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

}  // namespace

TerminalSession::TerminalSession() {
    gHaveOriginal = tcgetattr(STDIN_FILENO, &gOriginal) == 0;
    std::setlocale(LC_ALL, "");
    // No SA_RESTART: a signal must wake a waiting read so the loop can leave.
    install(SIGINT, onTerminate, 0);
    install(SIGTERM, onTerminate, 0);
    install(SIGHUP, onTerminate, 0);
    // Every other signal that ends the program gives the terminal back first.
    for (int signal : kEndingSignals)
        install(signal, onCrash, SA_RESETHAND);
    initscr();
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // No look-ahead for typed keys during output: one poll per refresh instead of several.
    typeahead(-1);
    curs_set(0);
    set_escdelay(25);
    mousemask(BUTTON1_CLICKED | BUTTON1_PRESSED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    mouseinterval(0);
    // Until the screen has once been left and resumed, ncurses writes its output out at every
    // cursor move: a refresh would take one write per changed place. Leaving and resuming now,
    // before anything is drawn, makes each refresh one write.
    endwin();
    refresh();
    // curses turns the keypad's application mode on only when it first reads a key: until then
    // the terminal sends the arrows in a form the keypad table does not know, and an arrow typed
    // while the first frames are drawn would be lost. A read that waits for nothing turns it on.
    timeout(0);
    if (const int key = getch(); key != ERR) ungetch(key);
}

TerminalSession::~TerminalSession() {
    endwin();
    for (int signal : kEndingSignals)
        std::signal(signal, SIG_DFL);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, SIG_DFL);
}

bool TerminalSession::terminationRequested() {
    return gTerminate != 0;
}

}  // namespace tarnwick
