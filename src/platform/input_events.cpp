#include "platform/input_events.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/trace.h"

namespace qm {
namespace {

constexpr int kRelease = 0;
constexpr int kPress = 1;  // 2 is an auto-repeat

bool isEventNode(const char* name) {
    return std::strncmp(name, "event", 5) == 0;
}

}  // namespace

// One open descriptor, with the libevdev handle when it is a device (for the grab).
struct InputEvents::Device {
    int fd = -1;
    libevdev* evdev = nullptr;
    bool grabbed = false;

    ~Device() {
        if (evdev != nullptr) {
            if (grabbed)
                libevdev_grab(evdev, LIBEVDEV_UNGRAB);
            libevdev_free(evdev);
        }
        if (fd >= 0)
            ::close(fd);
    }
};

InputEvents::InputEvents(Sink sink) : m_Sink(std::move(sink)) {}

InputEvents::~InputEvents() {
    stop();
}

int InputEvents::openDevices(const std::string& folder, bool grabKeyboards) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    int opened = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isEventNode(entry->d_name))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;  // not readable by this user
        auto device = std::make_unique<Device>();
        device->fd = fd;
        if (libevdev_new_from_fd(fd, &device->evdev) < 0) {
            device->evdev = nullptr;
            continue;
        }
        const bool keyboard = libevdev_has_event_code(device->evdev, EV_KEY, KEY_A);
        const bool mouse = libevdev_has_event_code(device->evdev, EV_KEY, BTN_LEFT);
        if (!keyboard && !mouse)
            continue;
        if (keyboard && grabKeyboards) {
            device->grabbed = libevdev_grab(device->evdev, LIBEVDEV_GRAB) == 0;
            if (!device->grabbed)
                tracef("input: %s could not be grabbed", path.c_str());
        }
        tracef("input: recording from %s (%s)", path.c_str(), libevdev_get_name(device->evdev));
        const std::lock_guard guard(m_Lock);
        m_Devices.push_back(std::move(device));
        ++opened;
    }
    ::closedir(dir);
    return opened;
}

bool InputEvents::addDescriptor(int fd) {
    if (fd < 0)
        return false;
    auto device = std::make_unique<Device>();
    device->fd = fd;
    const std::lock_guard guard(m_Lock);
    m_Devices.push_back(std::move(device));
    return true;
}

std::size_t InputEvents::openCount() const {
    const std::lock_guard guard(m_Lock);
    return m_Devices.size();
}

bool InputEvents::start() {
    if (m_Thread.joinable())
        return true;
    if (openCount() == 0)
        return false;
    m_WakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_WakeFd < 0) {
        tracef("input: no eventfd (%s)", std::strerror(errno));
        return false;
    }
    m_Thread = std::thread([this] { run(); });
    return true;
}

void InputEvents::stop() {
    if (m_Thread.joinable()) {
        const std::uint64_t one = 1;
        if (::write(m_WakeFd, &one, sizeof one) != sizeof one)
            tracef("input: waking the reader failed (%s)", std::strerror(errno));
        m_Thread.join();
    }
    if (m_WakeFd >= 0) {
        ::close(m_WakeFd);
        m_WakeFd = -1;
    }
    // The grabs end here, with the descriptors.
    const std::lock_guard guard(m_Lock);
    m_Devices.clear();
}

void InputEvents::run() {
    std::vector<pollfd> waits;
    for (;;) {
        {
            const std::lock_guard guard(m_Lock);
            waits.assign(1, pollfd{m_WakeFd, POLLIN, 0});
            for (const auto& device : m_Devices)
                waits.push_back({device->fd, POLLIN, 0});
        }
        if (::poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            tracef("input: poll failed (%s)", std::strerror(errno));
            return;
        }
        if (waits[0].revents != 0)
            return;  // stop
        std::vector<int> gone;
        for (std::size_t i = 1; i < waits.size(); ++i) {
            if (waits[i].revents == 0)
                continue;
            input_event events[64];
            const ssize_t got = ::read(waits[i].fd, events, sizeof events);
            if (got <= 0) {
                // The device left (ENODEV), or the writer end closed: no more from it.
                if (got == 0 || (errno != EAGAIN && errno != EINTR))
                    gone.push_back(waits[i].fd);
                continue;
            }
            const auto count = static_cast<std::size_t>(got) / sizeof(input_event);
            for (std::size_t e = 0; e < count; ++e) {
                const input_event& event = events[e];
                if (event.type != EV_KEY || (event.value != kPress && event.value != kRelease))
                    continue;
                if (m_Sink)
                    m_Sink({event.code, event.value == kPress});
            }
        }
        if (!gone.empty()) {
            const std::lock_guard guard(m_Lock);
            std::erase_if(m_Devices, [&](const auto& device) {
                return std::find(gone.begin(), gone.end(), device->fd) != gone.end();
            });
        }
    }
}

}  // namespace qm
