#include "device/hid/bus_protocol.h"

#include "platform/paths.h"

namespace qm::bus {

std::string defaultSocketPath() {
    return runtimeDir() + "/quillmark/virtual-bus";
}

// --- Answers ---------------------------------------------------------------------------------

Json::Value requestId(const Json::Value& request) {
    if (!request.isObject())
        return Json::Value();
    const Json::Value& id = request["id"];
    return id.isUInt() ? Json::Value(id.asUInt()) : Json::Value();
}

Json::Value okAnswer(const Json::Value& request) {
    Json::Value answer(Json::objectValue);
    answer["id"] = requestId(request);
    answer["ok"] = true;
    return answer;
}

Json::Value errorAnswer(const Json::Value& request, const char* code, std::string message) {
    Json::Value answer(Json::objectValue);
    answer["id"] = requestId(request);
    answer["ok"] = false;
    answer["error"] = code;
    answer["message"] = std::move(message);
    return answer;
}

Json::Value makeRequest(const char* name) {
    Json::Value message(Json::objectValue);
    message["op"] = name;
    return message;
}

Json::Value event(const char* name) {
    Json::Value message(Json::objectValue);
    message["event"] = name;
    return message;
}

bool succeeded(const Json::Value& answer) {
    if (!answer.isObject())
        return false;
    const Json::Value& ok = answer["ok"];
    return ok.isBool() && ok.asBool();
}

}  // namespace qm::bus
