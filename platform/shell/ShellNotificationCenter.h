#pragma once
#include "PlatformExport.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace tavrin {

// A key press or release as the GL view hands it on: the text it typed (UTF-8), the platform key code and
// whether Ctrl (the command key of this desktop) was held. Backspace and Delete both come as character 127.
struct ShellKeyEvent {
    std::string characters;
    int keyCode = 0;
    bool command = false;
    bool shift = false;
    bool alt = false;
    bool isAutoRepeat = false;
};

// Values of a notification's dictionary; floats stay floats so that rectangles come back exactly.
using ShellDictValue = std::variant<std::string, float, double, int, bool>;
using ShellDictionary = std::map<std::string, ShellDictValue>;

// A notification's object: nothing, a bool, a float, a string, a dictionary, a key event, or an opaque pointer
// (for receivers that know what the poster sends).
using ShellObject = std::variant<std::monostate, bool, float, std::string, ShellDictionary, ShellKeyEvent, void*>;

struct ShellNotification {
    std::string name;
    ShellObject object;
    ShellDictionary userInfo;

    const std::string* stringObject() const { return std::get_if<std::string>(&object); }
    const ShellDictionary* dictionaryObject() const { return std::get_if<ShellDictionary>(&object); }
    const ShellKeyEvent* keyEventObject() const { return std::get_if<ShellKeyEvent>(&object); }
};

// Reads a number of a dictionary as float whatever numeric type it was stored with; false when the key is
// missing or holds a string.
TAVRIN_PLATFORM_API bool shellDictFloat(const ShellDictionary& dict, const std::string& key, float* out);
// The string under key, or "" when there is none.
TAVRIN_PLATFORM_API std::string shellDictString(const ShellDictionary& dict, const std::string& key);

// The application's one notification centre between the shell, the scene's bridges and the plug-ins. Posting is
// synchronous: every observer of the name has run, in the order of registration, when post() returns. An
// observer removed during a post is not called afterwards in that post; one added during a post is called from
// the next post on. Observers are told apart by an owner pointer, so one owner removes all its names at once.
class TAVRIN_PLATFORM_API ShellNotificationCenter {
public:
    using Handler = std::function<void(const ShellNotification&)>;

    static ShellNotificationCenter& defaultCenter();

    ShellNotificationCenter();
    ~ShellNotificationCenter();
    ShellNotificationCenter(const ShellNotificationCenter&) = delete;
    ShellNotificationCenter& operator=(const ShellNotificationCenter&) = delete;

    void addObserver(const void* owner, const std::string& name, Handler handler);
    // Every registration of owner under name.
    void removeObserver(const void* owner, const std::string& name);
    // Every registration of owner.
    void removeObserver(const void* owner);

    void post(const std::string& name, ShellObject object = {}, ShellDictionary userInfo = {});
    void post(const ShellNotification& notification);

    size_t observerCount(const std::string& name) const;

private:
    struct Entry {
        const void* owner;
        std::string name;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<bool> alive;
    };
    mutable std::recursive_mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace tavrin
