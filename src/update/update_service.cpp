/*
 * Builds the service settings from two environment variables and derives the query address and the
 * user's paths. An unset or empty URL variable falls back to the default, and a trailing '/' is
 * added so UpdatesUrl can append "updates" directly.
 */
#include "update/update_service.h"

#include <cstdlib>

#include "platform/data_paths.h"

namespace qm::update {

UpdateService ServiceFromEnvironment() {
    UpdateService service;
    const char* url = std::getenv("QUILLMARK_UPDATE_URL");
    service.baseUrl = url != nullptr && *url != '\0' ? url : kDefaultServiceUrl;
    if (service.baseUrl.back() != '/')
        service.baseUrl += '/';
    if (const char* ca = std::getenv("QUILLMARK_UPDATE_CA"); ca != nullptr)
        service.caFile = ca;
    return service;
}

std::string UpdatesUrl(const UpdateService& service) {
    return service.baseUrl + "updates";
}

std::string UpdateDataFolder() {
    return productDataFolder() + "UpdateData/";
}

std::string UpdateTimePath() {
    return productDataFolder() + "updatetime.config";
}

}  // namespace qm::update
