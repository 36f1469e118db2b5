#pragma once

namespace kx::product
{

/** The product's name as the user sees it. */
constexpr const char* name = "KX Analyser";

/** The product's version, major.minor.patch. */
constexpr const char* version = "19.10.0";

/** The maker's web site: the product pages and the version service live there. */
constexpr const char* webSite = "https://veltmor.com";

} // namespace kx::product
