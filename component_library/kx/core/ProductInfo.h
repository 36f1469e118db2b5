#pragma once

#include <kx/core/ProductVersion.h>   // the version, generated from the CMake project

namespace kx::product
{

/** The product's name as the user sees it. */
constexpr const char* name = "KX Analyser";

/** The maker's web site: the product pages and the version service live there. */
constexpr const char* webSite = "https://veltmor.com";

} // namespace kx::product
