// release_options.h: the vendor's identity written into a package's resources
// (title, icon, version information, requested execution level).
// Empty fields keep the stub's own resource as it stands.
#pragma once

#include <string>

struct BrandingOptions {
    std::string title;             // the dialogs' and message boxes' caption
    std::string iconPath;          // an .ico file; replaces the icon group and its images
    std::string fileVersion;       // "1.2.3.4" (fewer parts are padded with 0)
    std::string productVersion;
    std::string companyName;
    std::string productName;
    std::string fileDescription;
    std::string legalCopyright;
    std::string originalFilename;
    std::string executionLevel;    // "", "asInvoker", "highestAvailable" or "requireAdministrator"
};
