// The key queue: bounded, first in first out, and an Esc that always gets in.
#include "platform/key_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The most keys the tests expect the queue to hold at once; further pushes are dropped unless they
// are Esc.
constexpr int QUEUE_CAPACITY = 63;

std::vector<std::string> Drain() {
    std::vector<std::string> keys;
    // An empty string from PopKey ends the drain, which is why empty pushes are expected to be
    // ignored.
    for (std::string key = PopKey(); !key.empty(); key = PopKey()) keys.push_back(key);
    return keys;
}

std::vector<std::string> Letters(int count) {
    std::vector<std::string> keys;
    // Cycles a to z, so the 28th key (index 27) is "b".
    for (int i = 0; i < count; ++i) keys.push_back(std::string(1, static_cast<char>('a' + i % 26)));
    return keys;
}

TEST(KeyQueueTest, KeepsOrderDropsOverflowAndLetsEscapeIn) {
    const std::string esc = "\x1b";
    const std::vector<std::string> full = Letters(QUEUE_CAPACITY);
    std::vector<std::string> fullThenEsc = Letters(QUEUE_CAPACITY - 1);
    fullThenEsc.push_back(esc);
    std::vector<std::string> fullThenTwoEsc = Letters(QUEUE_CAPACITY - 2);
    fullThenTwoEsc.push_back(esc);
    fullThenTwoEsc.push_back(esc);
    const struct {
        const char* name;
        std::vector<std::string> pushed;
        std::vector<std::string> expected;
    } cases[] = {
        {"in order", {"a", esc, "F1"}, {"a", esc, "F1"}},
        {"empty keys ignored", {"", "a", ""}, {"a"}},
        {"a long name is cut", {"abcdefghijklmnopqrstuvwxyz"}, {"abcdefghijklmno"}},
        {"overflow dropped", Letters(QUEUE_CAPACITY + 5), full},
        {"Esc after overflow replaces the newest key", [&] {
             std::vector<std::string> keys = Letters(200);
             keys.push_back(esc);
             return keys;
         }(), fullThenEsc},
        {"keys after that Esc are dropped", [&] {
             std::vector<std::string> keys = Letters(200);
             keys.push_back(esc);
             keys.push_back("z");
             return keys;
         }(), fullThenEsc},
        {"a second Esc replaces the next newest key", [&] {
             std::vector<std::string> keys = Letters(200);
             keys.push_back(esc);
             keys.push_back(esc);
             return keys;
         }(), fullThenTwoEsc},
        {"a queue of Escs stays full of Escs", std::vector<std::string>(QUEUE_CAPACITY + 3, esc),
         std::vector<std::string>(QUEUE_CAPACITY, esc)},
    };
    // Each case starts from a cleared queue and must leave it empty once drained.
    for (const auto& c : cases) {
        ClearKeys();
        for (const std::string& key : c.pushed) PushKey(key.c_str());
        EXPECT_EQ(Drain(), c.expected) << c.name;
        EXPECT_FALSE(KeyQueued()) << c.name;
    }
}

// The ring wraps: after some keys went through, a full queue still makes room for an Esc.
TEST(KeyQueueTest, EscapeGetsInAfterTheRingWrapped) {
    // Pushing and draining 40 keys first moves the ring's positions, so the following fill wraps
    // around the end of storage.
    ClearKeys();
    for (const std::string& key : Letters(40)) PushKey(key.c_str());
    EXPECT_EQ(Drain().size(), 40u);
    for (const std::string& key : Letters(100)) PushKey(key.c_str());
    PushKey("\x1b");
    const std::vector<std::string> keys = Drain();
    ASSERT_EQ(keys.size(), static_cast<size_t>(QUEUE_CAPACITY));
    EXPECT_EQ(keys.back(), "\x1b");
    // Esc takes the newest letter's place, so the entry before it is the 62nd letter pushed: index
    // 61, 61 mod 26 = 9, which is "j".
    EXPECT_EQ(keys[QUEUE_CAPACITY - 2], Letters(QUEUE_CAPACITY - 1).back());
}

}  // namespace
