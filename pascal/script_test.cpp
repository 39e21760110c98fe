#include "pascal/script.h"

#include "pascal/convert.h"
#include "pascal/hostcall.h"

#include <gtest/gtest.h>

namespace pascal {
namespace {

// Library of the tests: Print appends its argument and a line break to the output.
struct Output {
    std::string text;
};

std::shared_ptr<Library> printLibrary(Output& out)
{
    auto lib = std::make_shared<Library>();
    lib->addRoutine(
        "procedure Print(const V: Variant);",
        [](HostCall& c) {
            auto* o = static_cast<Output*>(c.context());
            o->text += convert::varToStr(c.arg(0)) + "\n";
        },
        &out);
    return lib;
}

struct Golden {
    const char* name;
    const char* source;
    const char* expected; // output, or "error L:C text" for compile messages, "runtime L:C text"
};

std::string runGolden(const std::string& source)
{
    Output out;
    Script script;
    if (!script.compile(source, {printLibrary(out)})) {
        const auto& m = script.messages().front();
        return "error " + std::to_string(m.line) + ":" + std::to_string(m.column) + " " + m.text;
    }
    try {
        script.run();
    } catch (const RuntimeError& e) {
        return out.text + "runtime " + std::to_string(e.line()) + ":" + std::to_string(e.column()) + " " + e.text();
    }
    return out.text;
}

class GoldenTest : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenTest, ProducesExpectedOutput)
{
    EXPECT_EQ(runGolden(GetParam().source), GetParam().expected) << GetParam().name;
}

const Golden kBasics[] = {
    {"empty program", "program p; begin end.", ""},
    {"print integer", "program p; begin Print(42); end.", "42\n"},
    {"arithmetic precedence", "program p; begin Print(2 + 3 * 4 - 10 div 3 mod 2); end.", "13\n"},
    {"real division", "program p; begin Print(7 / 2); end.", "3.5\n"},
    {"string concat", "program p; var s: string; begin s := 'ab' + 'c' + #65; Print(s); end.", "abcA\n"},
    {"program name with blank", "program my script;\nbegin end.", "error 1:12 ';' expected but identifier 'script' found"},
};

INSTANTIATE_TEST_SUITE_P(Basics, GoldenTest, ::testing::ValuesIn(kBasics));

} // namespace
} // namespace pascal
