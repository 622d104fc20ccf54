// The table of traces: the format's documentation shows each trace's keys as its description
// gives them, a malformed record is refused naming its key, and what is recorded reads back.

#include "platform/snapshot/trace_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/property_list.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/trace_records.hpp"

namespace tarnwick {
namespace {

// Reads the whole document into a string. If it cannot be opened, nothing reaches the stream and
// the result is empty, which callers must test for so that a wrong path is not mistaken for a
// missing row.
std::string documentation() {
    std::ifstream in(std::string(TARNWICK_DOCS) + "/snapshot-format.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TraceTable, TheFormatDocumentsEachTraceAsItsDescriptionGivesIt) {
    const std::string docs = documentation();
    ASSERT_FALSE(docs.empty());
    for (const auto& trace : traceTable()) {
        // The row is looked for together with its line end, so a documented row that carries
        // further text after the expected one does not match. The start of the line is not
        // anchored.
        const std::string row = traceDocumentationRow(trace);
        EXPECT_NE(docs.find(row + "\n"), std::string::npos) << "docs/snapshot-format.md lacks\n"
                                                            << row;
    }
}

// The records of a process's entry are told in prose; each of their keys is named in its row.
TEST(TraceTable, TheFormatNamesEveryKeyOfAProcesssRecords) {
    const std::string docs = documentation();
    // Returns the first table row that has the key alone in a cell, from that cell to the line's
    // end, or an empty string if there is none. On a last line without a newline the count is huge
    // and substr cuts it to the text's end.
    const auto row = [&](std::string_view key) {
        const std::size_t at = docs.find("| `" + std::string(key) + "` |");
        return at == std::string::npos ? std::string() : docs.substr(at, docs.find('\n', at) - at);
    };
    // Takes any description whose fields carry a key. The assertion returns from this lambda
    // alone, so a missing row does not keep the other records from being checked.
    const auto expectKeys = [&](std::string_view key, const auto& description) {
        const std::string text = row(key);
        ASSERT_FALSE(text.empty()) << key;
        // The key is sought with its backticks on both sides, so "pid" is not satisfied by a row
        // that only names "pids".
        for (const auto& field : description.fields)
            EXPECT_NE(text.find("`" + std::string(field.key) + "`"), std::string::npos)
                << key << " lacks " << field.key;
    };
    expectKeys("traces", snapshot_records::processTracesRecord());
    expectKeys("provenance", snapshot_records::provenanceRecord());
    expectKeys("namedPrograms", snapshot_records::namedProgramRecord());
}

// Each malformed record is refused with the key that is wrong.
TEST(TraceTable, AMalformedRecordIsRefusedNamingItsKey) {
    // Wraps the fields as the only account of a snapshot, which is why the messages below begin
    // with snapshot.accounts[0].
    const auto account = [](Value::Dictionary fields) {
        return Value::dictionary(
            {{"accounts", Value::array({Value::dictionary(std::move(fields))})}});
    };
    // A missing key is reported at the path of the record that lacks it, while a wrong value is
    // reported at the path of the key itself. Compare the account without a name with the one
    // whose user is -1.
    const struct {
        Value snapshot;
        std::string message;
    } cases[] = {
        {account({{"user", Value::integer(0)}, {"password", Value::string("set")}}),
         "snapshot.accounts[0]: must give its name"},
        {account({{"name", Value::string("root")},
                  {"user", Value::integer(-1)},
                  {"password", Value::string("set")}}),
         "snapshot.accounts[0].user: must be an integer from 0 to 4294967295"},
        {account({{"name", Value::string("root")},
                  {"user", Value::integer(0)},
                  {"password", Value::string("hash")}}),
         "snapshot.accounts[0].password: must be one of \"set\", \"empty\", \"locked\", "
         "\"unknown\""},
        {Value::dictionary(
             {{"access", Value::dictionary({{"rules", Value::array({Value::dictionary(
                                                          {{"kind", Value::string("pamPermit")},
                                                           {"line", Value::integer(1)}})})}})}}),
         "snapshot.access.rules[0]: must give its file"},
        {Value::dictionary({{"access", Value::string("none")}}),
         "snapshot.access: must be a dictionary"},
    };
    for (const auto& c : cases) {
        try {
            // Construction alone must throw, as no trace is ever asked for. Reaching the next line
            // means that the malformed record was accepted.
            SnapshotDevice device(c.snapshot);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const SnapshotError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// What the recorder writes of each trace reads back as the same records.
TEST(TraceTable, EachTraceRecordedReadsBackAsItWas) {
    // The user is 2^32 - 1, the top of the permitted range, which would change if any step
    // narrowed it to a signed 32-bit number. No shell is given, for the last check of this test.
    const Value planted = Value::dictionary(
        {{"accounts",
          Value::array({Value::dictionary(
              {{"name", Value::string("svc")},
               {"user", Value::integer(4294967295)},
               {"password", Value::string("empty")},
               {"groups", Value::array({Value::string("svc"), Value::string("sudo")})}})})},
         {"access",
          Value::dictionary({{"firstUserId", Value::integer(500)},
                             {"rules", Value::array({Value::dictionary(
                                           {{"kind", Value::string("keysCommand")},
                                            {"file", Value::string("/etc/ssh/sshd_config")},
                                            {"line", Value::integer(12)},
                                            {"subject", Value::string("/usr/bin/k")},
                                            {"immutable", Value::boolean(true)}})})}})}});
    SnapshotDevice original(planted);
    Value recorded = Value::dictionary();
    // Fills the dictionary it is given, which must therefore exist as one beforehand. The list of
    // pids is empty because the planted snapshot has no processes.
    recordTraces(original, "linux", {}, recorded);
    // Passing through XML text and the parser tests the written form too: a type that the property
    // list could not carry would be lost here.
    SnapshotDevice replayed(parsePropertyList(toXmlPropertyList(recorded)));
    const auto accounts = replayed.accounts();
    // Both the presence and the size are asserted before front() is used below, which would be
    // undefined on an empty list.
    ASSERT_TRUE(accounts && accounts->size() == 1);
    EXPECT_EQ(accounts->front().user, 4294967295u);
    EXPECT_EQ(accounts->front().password, Account::Password::Empty);
    EXPECT_EQ(accounts->front().groups, (std::vector<std::string>{"svc", "sudo"}));
    const auto access = replayed.accessConfiguration();
    ASSERT_TRUE(access && access->rules.size() == 1);
    EXPECT_EQ(access->firstUserId, 500u);
    EXPECT_EQ(access->rules.front().kind, AccessRule::Kind::KeysCommand);
    EXPECT_EQ(access->rules.front().line, 12);
    EXPECT_TRUE(access->rules.front().immutable);
    // A field that the original did not give is left out of the record, not written as an empty
    // value.
    EXPECT_EQ(recorded.find("accounts")->asArray()->front().find("shell"), nullptr);
}

// A socket's holders travel beside it, and a protocol whose two accounts were not compared
// keeps its reason (it has no socket number to give).
TEST(TraceTable, SocketsKeepTheirHoldersAndAnUncomparedProtocolItsReason) {
    const auto pidList = [](std::vector<std::int64_t> pids) {
        Value::Array list;
        for (const auto p : pids)
            list.push_back(Value::integer(p));
        return Value::array(std::move(list));
    };
    // Process 40 is given twice as holder of the TCP socket, and 41 holds one listening socket and
    // one packet socket. The listening sockets carry no number of their own, unlike the packet
    // socket's 9001.
    const Value planted = Value::dictionary(
        {{"processes", Value::array({Value::dictionary({{"pid", Value::integer(40)}}),
                                     Value::dictionary({{"pid", Value::integer(41)}})})},
         {"listeningSockets", Value::array({Value::dictionary({{"protocol", Value::string("TCP")},
                                                               {"port", Value::integer(22)},
                                                               {"holders", pidList({40, 40})}}),
                                            Value::dictionary({{"protocol", Value::string("UDP")},
                                                               {"port", Value::integer(53)},
                                                               {"holders", pidList({41})}})})},
         {"packetSockets", Value::array({Value::dictionary(
                               {{"socket", Value::integer(9001)}, {"holders", pidList({41})}})})},
         {"socketsInOneView",
          Value::array({Value::dictionary({{"protocol", Value::string("udp6")},
                                           {"notExamined", Value::string("dump not read")}})})}});
    SnapshotDevice original(planted);
    // The listening sockets are numbered 1 and 2 by their place in the list, and the repeated
    // holder 40 still yields its socket once.
    EXPECT_EQ(original.socketsOfProcess(40), std::vector<std::uint64_t>{1});
    EXPECT_EQ(original.socketsOfProcess(41), (std::vector<std::uint64_t>{2, 9001}));
    Value recorded = Value::dictionary();
    // The pids handed over are those whose sockets are compared after the replay.
    recordTraces(original, "linux", {40, 41}, recorded);
    SnapshotDevice replayed(parsePropertyList(toXmlPropertyList(recorded)));
    // The replay must give the same numbers as the original, so each holder has to stay with its
    // own socket through the recording.
    for (const std::int32_t pid : {40, 41})
        EXPECT_EQ(replayed.socketsOfProcess(pid), original.socketsOfProcess(pid)) << pid;
    ASSERT_EQ(replayed.socketsInOneView().size(), 1u);
    EXPECT_EQ(replayed.socketsInOneView().front().notExamined, "dump not read");
}

}  // namespace
}  // namespace tarnwick
