#pragma once
// Stands in for libsndfile's Windows-only wide-path open (sf_wchar_open):
// the UTF-16 path becomes UTF-8 and goes to the library's narrow open.
#include "sndfile_wrapper.h"

namespace Orvanta
{

// A wide-open function over the given narrow open; an invalid UTF-16 path
// opens nothing (null handle).
std::function<SndfileLibrary::WideOpenFunction> MakeWideOpen(std::function<SndfileLibrary::OpenFunction> narrowOpen);

} // namespace Orvanta
