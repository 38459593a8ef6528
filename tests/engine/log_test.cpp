/*
 * Formats lines with eng::log, one of them over 5000 characters long, and checks that each arrives
 * whole and in order, both in the fixture's logs and as a "log" event in the trace.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine_test_util.h"

using enginetest::EngineTest;

namespace {

class LogTest : public EngineTest {};

TEST_F(LogTest, LinesGoToTheSinkAndTheTrace) {
    const std::string longWord(5000, 'x');  // longer than any fixed buffer would hold
    eng::log("STORE: %s set aside as %s.corrupt", "a.json", "a.json");
    eng::log("%s|%d", longWord.c_str(), 7);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0], "STORE: a.json set aside as a.json.corrupt");
    EXPECT_EQ(logs[1], longWord + "|7");
    const auto traced = eventsOf("log");
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(std::get<std::string>(*traced[0].field("text")), logs[0]);
    EXPECT_EQ(std::get<std::string>(*traced[1].field("text")), logs[1]);
}

}  // namespace
