// Any formula text compiles without harm, however deep or odd: a valid one
// evaluates to a finite value or flags its evaluation, never NaN.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "models/Expression.h"
#include "platform/Random.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Expression e(text, ExpressionConstants{1.8, 3.3, 1e-11});
  if (e.valid() != (e.message() == kMathOk)) std::abort();
  if (!e.valid()) {
    FakeRandom r;
    if (e.evaluate(0, r).ok()) std::abort();  // an invalid text never gives a value to use
    return 0;
  }
  FakeRandom r;
  for (double t : {0.0, 1e-9, -2.5e-10, 3.7e-6}) {
    const EvalResult v = e.evaluate(t, r);
    if (v.ok() && !std::isfinite(v.value)) std::abort();
  }
  e.reset();
  return 0;
}
