// The shared command line's numbers: what is one, and what each refusal
// says, for a range of each kind.
#include "host/common/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// One row of the ReadNumber table. The test looks at value when read is true and at why when it is
// false, so the column that does not apply holds a filler 0 or "".
struct NumberCase {
  const char* text;
  long smallest, largest;
  bool read;
  long value;       // when read
  const char* why;  // when not
};

// The rows sit in pairs on both sides of a limit: 65535 is read and 65536 refused for the same
// range. The LONG_MIN..LONG_MAX rows go one past what a 64-bit long can hold, where the answer
// must still be "too large" or "too small" and not a wrapped value. Form is judged before size:
// twenty nines are "too large", but the same digits followed by x are "not a whole number". "-0"
// is refused although 0 lies in its range.
const NumberCase kNumbers[] = {
    {"0", 0, INT_MAX, true, 0, ""},
    {"5", 1, INT_MAX, true, 5, ""},
    {"007", 0, 65535, true, 7, ""},
    {"2147483647", 1, INT_MAX, true, INT_MAX, ""},
    {"2147483648", 1, INT_MAX, false, 0, "too large, at most 2147483647"},
    {"99999999999999999999", 0, INT_MAX, false, 0, "too large, at most 2147483647"},
    {"65535", 0, 65535, true, 65535, ""},
    {"65536", 0, 65535, false, 0, "too large, at most 65535"},
    {"0", 1, INT_MAX, false, 0, "too small, at least 1"},
    {"-1", -1, INT_MAX, true, -1, ""},
    {"-2", -1, INT_MAX, false, 0, "too small, at least -1"},
    {"-5", 0, INT_MAX, false, 0, "too small, at least 0"},
    {"-99999999999999999999", -1, INT_MAX, false, 0, "too small, at least -1"},
    {"9223372036854775807", LONG_MIN, LONG_MAX, true, LONG_MAX, ""},
    {"-9223372036854775808", LONG_MIN, LONG_MAX, true, LONG_MIN, ""},
    {"9223372036854775808", LONG_MIN, LONG_MAX, false, 0, "too large, at most 9223372036854775807"},
    {"-9223372036854775809", LONG_MIN, LONG_MAX, false, 0,
     "too small, at least -9223372036854775808"},
    {"-0", -1, INT_MAX, false, 0, "not a whole number"},
    {"-00", -1, INT_MAX, false, 0, "not a whole number"},
    {"+5", 0, INT_MAX, false, 0, "not a whole number"},
    {" 5", 0, INT_MAX, false, 0, "not a whole number"},
    {"5 ", 0, INT_MAX, false, 0, "not a whole number"},
    {"5\n", 0, INT_MAX, false, 0, "not a whole number"},
    {"", 0, INT_MAX, false, 0, "not a whole number"},
    {"-", -1, INT_MAX, false, 0, "not a whole number"},
    {"--5", -10, INT_MAX, false, 0, "not a whole number"},
    {"5m", 0, INT_MAX, false, 0, "not a whole number"},
    {"1e3", 0, INT_MAX, false, 0, "not a whole number"},
    {"0x10", 0, INT_MAX, false, 0, "not a whole number"},
    {"99999999999999999999x", 0, INT_MAX, false, 0, "not a whole number"},
    {"\xd9\xa5", 0, INT_MAX, false, 0, "not a whole number"},  // ARABIC-INDIC FIVE
};

TEST(ReadNumber, DigitsAloneWithinTheRange) {
  for (const NumberCase& c : kNumbers) {
    // The quotes make the blanks in rows such as ' 5' and '5 ' visible in a failure.
    SCOPED_TRACE(std::string("'") + c.text + "' in " + std::to_string(c.smallest) + ".." +
                 std::to_string(c.largest));
    // A mark that no row expects as its value, so a refusal that wrote to value would show.
    long value = 12345;
    std::string why;
    ASSERT_EQ(ReadNumber(c.text, c.smallest, c.largest, value, why), c.read) << why;
    if (c.read) {
      EXPECT_EQ(value, c.value);
    } else {
      EXPECT_EQ(why, c.why);
      EXPECT_EQ(value, 12345) << "a refused number leaves the value as it was";
    }
  }
}

// Unscoped and based on int, so the ids convert without a cast where the option table and kLine
// take them.
enum Id : int { Count, Name, Help, Version };

// Only the count row fills the last three fields, which hold it to 1..100. The name row leaves
// them out, which is why "--name +5" passes as text while "--count +5" is refused.
constexpr CommandOption kOptions[] = {
    {Id::Count, 'c', "count", "N", 0, "how many", true, 1, 100},
    {Id::Name, '\0', "name", "TEXT", 0, "any text"},
    {Id::Help, 'h', "help", nullptr, 0, "help"},
    {Id::Version, 'V', "version", nullptr, 0, "version"},
};
constexpr CommandLine kLine = {"prog", kOptions, "about\n", "after\n", Id::Help, Id::Version};

// The arguments leave out the program's name, which the test puts in front. A refusal is code 2
// with its full line; a row that goes on expects an empty line.
struct ParseCase {
  std::vector<std::string> args;
  int code;          // -1: goes on
  long number;       // --count's, when it goes on
  const char* line;  // the refusal on stderr
};

TEST(CommandParse, ANumberOptionTakesOnlyANumberOfItsRange) {
  const ParseCase cases[] = {
      {{"--count", "42"}, -1, 42, ""},
      {{"-c", "1"}, -1, 1, ""},
      {{"--count=100", "--name", "+5"}, -1, 100, ""},
      {{"--count", "101"},
       2,
       0,
       "prog: --count '101': too large, at most 100 (prog --help lists the options)\n"},
      {{"--count=0"},
       2,
       0,
       "prog: --count '0': too small, at least 1 (prog --help lists the options)\n"},
      {{"--count", "+5"},
       2,
       0,
       "prog: --count '+5': not a whole number (prog --help lists the options)\n"},
      {{"--count", " 5"},
       2,
       0,
       "prog: --count ' 5': not a whole number (prog --help lists the options)\n"},
      {{"--count", "x", "--help"},
       2,
       0,
       "prog: --count 'x': not a whole number (prog --help lists the options)\n"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    // CommandParse takes main's argv, hence the name first and the casts. The pointers lead into
    // c.args, which outlives the call.
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    std::vector<GivenOption> given;
    testing::internal::CaptureStderr();
    int code = CommandParse(kLine, static_cast<int>(argv.size()), argv.data(), given);
    // Compared for accepted rows too, so these must print nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    ASSERT_EQ(code, c.code);
    if (code == -1) {
      // An assertion and not an expectation, because given[0] is read next.
      ASSERT_FALSE(given.empty());
      EXPECT_EQ(given[0].option->id, Id::Count);
      EXPECT_EQ(given[0].number, c.number);
    }
  }
}

}  // namespace
