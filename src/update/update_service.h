// Where the update service is, whom to trust for it, and where packages are saved.
#pragma once

#include <string>

namespace qm::update {

// The product's update service, used when QUILLMARK_UPDATE_URL is not set.
constexpr const char* kDefaultServiceUrl = "https://update.quillmark.net/api/";

struct UpdateService {
    std::string baseUrl;  // ends with '/'
    std::string caFile;   // an added certificate authority, or empty
};

// QUILLMARK_UPDATE_URL (else the default) and QUILLMARK_UPDATE_CA.
UpdateService ServiceFromEnvironment();

// The query's address: the base URL + "updates".
std::string UpdatesUrl(const UpdateService& service);

// $XDG_DATA_HOME/Quillmark/UpdateData/, ending with '/' (not created here).
std::string UpdateDataFolder();

// "updatetime.config" in the user's product folder.
std::string UpdateTimePath();

}  // namespace qm::update
