/*
 * Compiles a loop script that counts to three, runs it, and reads the string variable OutRes,
 * added before compiling, back as "123".
 */
#include <gtest/gtest.h>
#include "pascal/Interpreter.h"
using namespace ytk::pascal;
TEST(PascalSmoke, Runs) {
  Interpreter in;
  in.AddVariable("OutRes", "string", Value(""));
  in.SetText("var i: integer; begin for i := 1 to 3 do OutRes := OutRes + IntToStr(i); end.");
  ASSERT_TRUE(in.Compile()) << in.ErrorMessage() << " " << in.ErrorPos();
  RunResult r = in.Execute();
  EXPECT_TRUE(r.ok) << r.message;
  Value v;
  ASSERT_TRUE(in.GetVariable("OutRes", &v));
  EXPECT_EQ(v.AsString(), "123");
}
