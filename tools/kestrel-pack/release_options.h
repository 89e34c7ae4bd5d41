// release_options.h: the vendor's identity written into a package's resources
// (title, icon, version information, requested execution level).
// Empty fields keep the stub's own resource as it stands.
#pragma once

#include <string>

struct BrandingOptions {
    std::string title;        // the dialogs' and message boxes' caption
    std::string iconPath;     // an .ico file; replaces the icon group and its images
    std::string fileVersion;  // "1.2.3.4" (fewer parts are padded with 0)
    std::string productVersion;
    std::string companyName;
    std::string productName;
    std::string fileDescription;
    std::string legalCopyright;
    std::string originalFilename;
    std::string executionLevel;  // "", "asInvoker", "highestAvailable" or "requireAdministrator"
};

// The signature of a release (Authenticode). Parsed from the package file's
// [signing] table and the command line, and carried in the build request
// to the signing step (package_sign.h).
struct SigningOptions {
    std::string certificatePath;  // --cert: PEM or DER certificate (chain)
    std::string keyPath;          // --key: its private key
    std::string pkcs12Path;       // --pkcs12: certificate and key in one file, instead of the two
    std::string passwordFile;     // --password-file: the key's password, first line of a file
    std::string passwordEnv;      // --password-env: ...or the name of an environment variable
    std::string timestampUrl;     // --timestamp-url: an RFC 3161 time-stamping service
    std::string description;      // --sign-description: shown by the signature dialog
    std::string url;              // --sign-url: the vendor's address in the signature

    bool Requested() const {
        return !certificatePath.empty() || !keyPath.empty() || !pkcs12Path.empty() || !passwordFile.empty() ||
               !passwordEnv.empty() || !timestampUrl.empty() || !description.empty() || !url.empty();
    }
};
