#include "platform/ipp/IppFFT.h"

#include <dlfcn.h>
#include <fftw3.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace
{

constexpr int kMaxOrder = 27;
constexpr std::size_t kWorkAlignment = 64;
constexpr std::uint32_t kSpecMagic = 0x52464654; // "TFFR"

// Plans for one size, made in place on 64-byte aligned memory; the transforms
// run them on the caller's (aligned) work buffer.
struct PlanPair
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

// FFTW's planner is not reentrant, so plans are made once per size under a
// lock and shared by every spec structure of that size until unload. FFTW's
// own planner lock covers other modules of the process that plan as well; its
// hooks live in the threads library, which is therefore kept loaded for the
// life of the process so that they never dangle after this module unloads.
class PlanCache
{
public:
    PlanCache()
    {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&fftwf_make_planner_thread_safe), &info) && info.dli_fname)
            dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        fftwf_make_planner_thread_safe();
    }
    ~PlanCache()
    {
        for (auto& [order, plans] : mPlans)
        {
            fftwf_destroy_plan(plans.forward);
            fftwf_destroy_plan(plans.inverse);
        }
    }

    bool Get(int order, PlanPair& plans)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (auto found = mPlans.find(order); found != mPlans.end())
        {
            plans = found->second;
            return true;
        }
        const int length = 1 << order;
        const std::size_t floats = 2 * (static_cast<std::size_t>(length) / 2 + 1);
        float* scratch = fftwf_alloc_real(floats);
        if (!scratch)
            return false;
        auto* spectrum = reinterpret_cast<fftwf_complex*>(scratch);
        PlanPair made;
        made.forward = fftwf_plan_dft_r2c_1d(length, scratch, spectrum, FFTW_ESTIMATE);
        made.inverse = fftwf_plan_dft_c2r_1d(length, spectrum, scratch, FFTW_ESTIMATE);
        fftwf_free(scratch);
        if (!made.forward || !made.inverse)
        {
            if (made.forward)
                fftwf_destroy_plan(made.forward);
            if (made.inverse)
                fftwf_destroy_plan(made.inverse);
            return false;
        }
        mPlans.emplace(order, made);
        plans = made;
        return true;
    }

private:
    std::mutex mMutex;
    std::map<int, PlanPair> mPlans;
};

PlanCache& Plans()
{
    static PlanCache cache;
    return cache;
}

std::size_t SpectrumFloats(int length)
{
    return 2 * (static_cast<std::size_t>(length) / 2 + 1);
}

bool ValidFlag(int flag)
{
    return flag == IPP_FFT_DIV_FWD_BY_N || flag == IPP_FFT_DIV_INV_BY_N || flag == IPP_FFT_DIV_BY_SQRTN ||
           flag == IPP_FFT_NODIV_BY_ANY;
}

float* AlignedWork(Ipp8u* buffer)
{
    const auto address = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t aligned = (address + kWorkAlignment - 1) & ~static_cast<std::uintptr_t>(kWorkAlignment - 1);
    return reinterpret_cast<float*>(buffer + (aligned - address));
}

} // namespace

struct IppsFFTSpec_R_32f
{
    std::uint32_t magic = kSpecMagic;
    int order = 0;
    int length = 1;
    float forwardScale = 1.0f;
    float inverseScale = 1.0f;
    PlanPair plans;
};

namespace
{

const IppsFFTSpec_R_32f* CheckedSpec(const IppsFFTSpec_R_32f* spec)
{
    return spec && spec->magic == kSpecMagic ? spec : nullptr;
}

// Runs the planned transform on the aligned work area, then copies out with
// the normalization of the spec structure.
void Forward(const IppsFFTSpec_R_32f& spec, const float* source, float* destination, Ipp8u* buffer)
{
    float* work = AlignedWork(buffer);
    std::memmove(work, source, static_cast<std::size_t>(spec.length) * sizeof(float));
    fftwf_execute_dft_r2c(spec.plans.forward, work, reinterpret_cast<fftwf_complex*>(work));
    const std::size_t count = SpectrumFloats(spec.length);
    if (spec.forwardScale == 1.0f)
        std::memmove(destination, work, count * sizeof(float));
    else
        for (std::size_t i = 0; i < count; ++i)
            destination[i] = work[i] * spec.forwardScale;
}

void Inverse(const IppsFFTSpec_R_32f& spec, const float* source, float* destination, Ipp8u* buffer)
{
    float* work = AlignedWork(buffer);
    std::memmove(work, source, SpectrumFloats(spec.length) * sizeof(float));
    fftwf_execute_dft_c2r(spec.plans.inverse, reinterpret_cast<fftwf_complex*>(work), work);
    const auto count = static_cast<std::size_t>(spec.length);
    if (spec.inverseScale == 1.0f)
        std::memmove(destination, work, count * sizeof(float));
    else
        for (std::size_t i = 0; i < count; ++i)
            destination[i] = work[i] * spec.inverseScale;
}

} // namespace

IppStatus ippsFFTGetSize_R_32f(int order, int flag, IppHintAlgorithm, int* pSpecSize, int* pSpecBufferSize,
                               int* pBufferSize)
{
    if (!pSpecSize || !pSpecBufferSize || !pBufferSize)
        return ippStsNullPtrErr;
    if (order < 0 || order > kMaxOrder)
        return ippStsFftOrderErr;
    if (!ValidFlag(flag))
        return ippStsFftFlagErr;
    *pSpecSize = static_cast<int>(sizeof(IppsFFTSpec_R_32f) + alignof(IppsFFTSpec_R_32f));
    *pSpecBufferSize = 0;
    *pBufferSize = static_cast<int>(SpectrumFloats(1 << order) * sizeof(float) + kWorkAlignment);
    return ippStsNoErr;
}

IppStatus ippsFFTInit_R_32f(IppsFFTSpec_R_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm, Ipp8u* pSpec,
                            Ipp8u*)
{
    if (!ppFFTSpec || !pSpec)
        return ippStsNullPtrErr;
    if (order < 0 || order > kMaxOrder)
        return ippStsFftOrderErr;
    if (!ValidFlag(flag))
        return ippStsFftFlagErr;

    PlanPair plans;
    if (!Plans().Get(order, plans))
        return ippStsMemAllocErr;

    void* place = pSpec;
    std::size_t space = sizeof(IppsFFTSpec_R_32f) + alignof(IppsFFTSpec_R_32f);
    place = std::align(alignof(IppsFFTSpec_R_32f), sizeof(IppsFFTSpec_R_32f), place, space);
    auto* spec = new (place) IppsFFTSpec_R_32f;
    spec->order = order;
    spec->length = 1 << order;
    const float n = static_cast<float>(spec->length);
    if (flag == IPP_FFT_DIV_FWD_BY_N)
        spec->forwardScale = 1.0f / n;
    else if (flag == IPP_FFT_DIV_INV_BY_N)
        spec->inverseScale = 1.0f / n;
    else if (flag == IPP_FFT_DIV_BY_SQRTN)
        spec->forwardScale = spec->inverseScale = 1.0f / std::sqrt(n);
    spec->plans = plans;
    *ppFFTSpec = spec;
    return ippStsNoErr;
}

IppStatus ippsFFTFwd_RToCCS_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer)
{
    const IppsFFTSpec_R_32f* spec = CheckedSpec(pFFTSpec);
    if (!pSrc || !pDst || !pBuffer || !pFFTSpec)
        return ippStsNullPtrErr;
    if (!spec)
        return ippStsContextMatchErr;
    Forward(*spec, pSrc, pDst, pBuffer);
    return ippStsNoErr;
}

IppStatus ippsFFTFwd_RToCCS_32f_I(Ipp32f* pSrcDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer)
{
    return ippsFFTFwd_RToCCS_32f(pSrcDst, pSrcDst, pFFTSpec, pBuffer);
}

IppStatus ippsFFTInv_CCSToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer)
{
    const IppsFFTSpec_R_32f* spec = CheckedSpec(pFFTSpec);
    if (!pSrc || !pDst || !pBuffer || !pFFTSpec)
        return ippStsNullPtrErr;
    if (!spec)
        return ippStsContextMatchErr;
    Inverse(*spec, pSrc, pDst, pBuffer);
    return ippStsNoErr;
}

IppStatus ippsFFTInv_CCSToR_32f_I(Ipp32f* pSrcDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer)
{
    return ippsFFTInv_CCSToR_32f(pSrcDst, pSrcDst, pFFTSpec, pBuffer);
}
