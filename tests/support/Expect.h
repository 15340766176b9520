// Assertions shared by the tests: an exception of one type carrying exactly one message.
#pragma once

#include <gtest/gtest.h>

#include <string>

// The range error every read past the end of the data raises.
inline constexpr const char* kPastEnd = "PseudoReadFile position was set past the end of the data.";

template <typename Exception, typename Call>
void expectError(Call call, const std::string& message) {
    try {
        call();
        FAIL() << "no exception, expected: " << message;
    } catch (const Exception& error) {
        EXPECT_EQ(error.what(), message);
    }
}
