// Any text must evaluate or throw CException; nothing else may escape.
#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Orvanta::ExpressionConstants constants = {{"x", 3.0}, {"Width", 200.0}, {"a.b", -1.5}};
    static const Orvanta::FlatExpressionConstants flatConstants(constants.begin(), constants.end());
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try
    {
        const double value = Orvanta::EvaluateArithmeticExpression(text, constants);
        const double flatValue = Orvanta::EvaluateArithmeticExpression(text, flatConstants);
        if (!(value == flatValue || (value != value && flatValue != flatValue)))
            __builtin_trap();
    }
    catch (const Orvanta::CException&)
    {
    }
    return 0;
}
