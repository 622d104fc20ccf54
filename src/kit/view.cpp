/*
 * Keeps the view tree and works out sizes that depend on a picture or a text. A parent shares
 * ownership of its subviews while each child holds a plain pointer back, so both sides change
 * together in the two tree methods. Pictures are decoded from resources whole or not at all, and
 * an image view scales them to its bounds. Labels are measured by assumed font metrics rather than
 * real glyphs.
 */
#include "kit/view.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "foundation/bounded_file.hpp"
#include "foundation/bundle.hpp"

namespace tarnwick {

// Adding a view that already has a parent moves it, and adding it to the same parent again puts it
// last. Null and the view itself are ignored.
void View::addSubview(const std::shared_ptr<View>& view) {
    if (!view || view.get() == this) return;
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(view);
}

void View::removeFromSuperview() {
    if (!superview_) return;
    auto& siblings = superview_->subviews_;
    std::erase_if(siblings, [this](const auto& v) { return v.get() == this; });
    superview_ = nullptr;
}

// The smaller of the two scales wins, so neither side overflows. A 200 by 100 picture in 100 by
// 100 bounds gets min(0.5, 1) = 0.5, which gives 100 by 50 at (0, 25). Without a usable picture
// the whole bounds come back, which also avoids dividing by zero.
Rect ImageView::aspectFitRect() const {
    const Rect area = bounds();
    if (!image_ || image_->width <= 0 || image_->height <= 0) return area;
    const double scale = std::min(area.width / image_->width, area.height / image_->height);
    const double w = image_->width * scale;
    const double h = image_->height * scale;
    return {(area.width - w) / 2, (area.height - h) / 2, w, h};
}

namespace {

// Reads one header number of a PPM file, skipping blanks and comments.
bool readHeaderNumber(const std::string& bytes, std::size_t& p, int& out) {
    for (;;) {
        while (p < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[p])))
            ++p;
        if (p < bytes.size() && bytes[p] == '#') {
            while (p < bytes.size() && bytes[p] != '\n')
                ++p;
            // Blanks or another comment may follow this one, so both are looked for again.
            continue;
        }
        break;
    }
    long value = 0;
    const std::size_t start = p;
    // Digits stop being taken once the value reaches 65536, so a long run of them can't overflow.
    // Only 1 to 65535 is accepted, and p is left just after the last digit read.
    while (p < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[p])) &&
           value < 1 << 16) {
        value = value * 10 + (bytes[p++] - '0');
    }
    out = static_cast<int>(value);
    return p > start && value > 0 && value < 1 << 16;
}

}  // namespace

std::shared_ptr<const Image> Image::named(const std::string& name) {
    const auto path = Bundle::main().pathForResource(name, "ppm");
    if (!path) return nullptr;
    // A failed read becomes an empty string, which the length check below turns into null.
    const std::string bytes = readBoundedFileOrNothing(*path, 16u << 20).value_or("");
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return nullptr;
    std::size_t p = 2;
    int width = 0, height = 0, maxValue = 0;
    if (!readHeaderNumber(bytes, p, width) || !readHeaderNumber(bytes, p, height) ||
        !readHeaderNumber(bytes, p, maxValue) || maxValue > 255) {
        return nullptr;
    }
    ++p;  // the single blank after the header
    const std::size_t needed =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    // The first test must come before the subtraction, which is unsigned and would wrap if p lay
    // past the end.
    if (p > bytes.size() || bytes.size() - p < needed) return nullptr;
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->pixels.reserve(needed / 3);
    for (std::size_t i = 0; i < needed; i += 3) {
        const auto channel = [&](std::size_t k) {
            // Samples are one byte each because larger maxima were refused above; with a maximum
            // of 255, a byte of 51 becomes 0.2.
            return static_cast<unsigned char>(bytes[p + i + k]) / static_cast<double>(maxValue);
        };
        image->pixels.push_back({channel(0), channel(1), channel(2), 1, ""});
    }
    return image;
}

namespace {

// The system font's metrics, as the layout assumes them: an average advance of half the font
// size per character, lines 1.2 font sizes apart.
double advance(double fontSize) {
    return fontSize * 0.5;
}
double lineHeight(double fontSize) {
    return fontSize * 1.2;
}

// Counts the bytes that don't continue a UTF-8 sequence, so a two-byte "é" is one character.
std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

// At font size 17 and width 100, a line holds floor(100 / 8.5) = 11 characters. "hello big world"
// puts 9 on the first line, since adding "world" would need 15, and 5 on the second. The result is
// 76.5 wide and 40.8 high if numberOfLines_ is 0 (no limit), or 20.4 high if it is 1.
Rect Label::textRectForBounds(double width) const {
    const std::string& text = text_.value_or("");
    if (text.empty()) return {};
    const auto perLine =
        static_cast<std::size_t>(std::max(1.0, std::floor(width / advance(fontSize_))));
    // Greedy word wrap, counted in characters.
    std::size_t lines = 1, column = 0, widest = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        const std::size_t word = characters(std::string_view(text).substr(start, end - start));
        const std::size_t needed = column ? column + 1 + word : word;
        // A word longer than a line is never split: it takes a line of its own, and the width is
        // capped at the end.
        if (column && needed > perLine) {
            widest = std::max(widest, column);
            ++lines;
            column = word;
        } else {
            column = needed;
        }
        start = end + 1;
    }
    widest = std::max(widest, column);
    if (numberOfLines_ > 0)
        lines = std::min<std::size_t>(lines, static_cast<std::size_t>(numberOfLines_));
    const double w = std::min(width, static_cast<double>(widest) * advance(fontSize_));
    return {0, 0, w, static_cast<double>(lines) * lineHeight(fontSize_)};
}

// The wrapping depends on the frame's width, so that must be set first. A label without text gets
// height 0.
void Label::sizeToFit() {
    const Rect fitted = textRectForBounds(frame().width);
    Rect f = frame();
    f.height = fitted.height;
    setFrame(f);
}

}  // namespace tarnwick
