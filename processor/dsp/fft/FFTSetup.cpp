#include "dsp/fft/FFTSetup.h"

#include "basictools/LogStatements.h"
#include "platform/ipp/IppMemory.h"

#include <bit>
#include <utility>

namespace Orvanta::dsp
{

FFTSetup::~FFTSetup()
{
    Release();
}

FFTSetup::FFTSetup(FFTSetup&& other) noexcept
    : mSize(std::exchange(other.mSize, 0)), mSpec(std::exchange(other.mSpec, nullptr)),
      mSpecMemory(std::exchange(other.mSpecMemory, nullptr)), mWorkBuffer(std::exchange(other.mWorkBuffer, nullptr))
{
}

FFTSetup& FFTSetup::operator=(FFTSetup&& other) noexcept
{
    if (this != &other)
    {
        Release();
        mSize = std::exchange(other.mSize, 0);
        mSpec = std::exchange(other.mSpec, nullptr);
        mSpecMemory = std::exchange(other.mSpecMemory, nullptr);
        mWorkBuffer = std::exchange(other.mWorkBuffer, nullptr);
    }
    return *this;
}

void FFTSetup::Release()
{
    mSize = 0;
    ippsFree(mSpecMemory);
    mSpecMemory = nullptr;
    ippsFree(mWorkBuffer);
    mWorkBuffer = nullptr;
    mSpec = nullptr;
}

void FFTSetup::SetSize(uint64_t n)
{
    if (n == mSize)
        return;
    Release();
    if (n == 0)
        return;
    if (!std::has_single_bit(n))
    {
        ORV_LOG("audio_engine", CLog::kError, "FFTSetup::SetSize: size ", n, " is not a power of two.");
        return;
    }

    const int order = std::countr_zero(n);
    int specSize = 0;
    int initSize = 0;
    int workSize = 0;
    IppStatus status = ippsFFTGetSize_R_32f(order, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast, &specSize, &initSize, &workSize);
    Ipp8u* initBuffer = nullptr;
    if (status == ippStsNoErr)
    {
        mSpecMemory = ippsMalloc_8u(specSize);
        mWorkBuffer = ippsMalloc_8u(workSize);
        initBuffer = ippsMalloc_8u(initSize);
        status = mSpecMemory && mWorkBuffer && (initBuffer || initSize == 0)
                     ? ippsFFTInit_R_32f(&mSpec, order, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast, mSpecMemory, initBuffer)
                     : ippStsMemAllocErr;
    }
    ippsFree(initBuffer);
    if (status != ippStsNoErr)
    {
        ORV_LOG("audio_engine", CLog::kError, "FFTSetup::SetSize: set-up of size ", n, " failed with status ", status,
                ".");
        Release();
        return;
    }
    mSize = n;
}

void FFTSetup::Forward(const float* input, float* spectrum)
{
    ippsFFTFwd_RToCCS_32f(input, spectrum, mSpec, mWorkBuffer);
}

void FFTSetup::ForwardInPlace(float* buffer)
{
    ippsFFTFwd_RToCCS_32f_I(buffer, mSpec, mWorkBuffer);
}

void FFTSetup::Inverse(const float* spectrum, float* output)
{
    ippsFFTInv_CCSToR_32f(spectrum, output, mSpec, mWorkBuffer);
}

void FFTSetup::InverseInPlace(float* buffer)
{
    ippsFFTInv_CCSToR_32f_I(buffer, mSpec, mWorkBuffer);
}

} // namespace Orvanta::dsp
