/*
 * Delivers named notifications to registered handlers and reads typed values out of their
 * dictionaries. Registrations sit in one vector in the order they were added; post copies the
 * matching ones and works through the copies. A copy shares its handler and its alive flag with
 * the stored entry, so a removal also reaches posts already under way.
 */
#include "ShellNotificationCenter.h"

#include <algorithm>

namespace tavrin {

// *out is written only on success, so a caller can put a default there first. A double is narrowed
// to float, and true reads as 1.
bool shellDictFloat(const ShellDictionary& dict, const std::string& key, float* out)
{
    auto it = dict.find(key);
    if (it == dict.end())
        return false;
    const ShellDictValue& v = it->second;
    if (auto f = std::get_if<float>(&v)) *out = *f;
    else if (auto d = std::get_if<double>(&v)) *out = static_cast<float>(*d);
    else if (auto i = std::get_if<int>(&v)) *out = static_cast<float>(*i);
    else if (auto b = std::get_if<bool>(&v)) *out = *b ? 1.f : 0.f;
    else return false;
    return true;
}

std::string shellDictString(const ShellDictionary& dict, const std::string& key)
{
    auto it = dict.find(key);
    if (it == dict.end())
        return {};
    if (auto s = std::get_if<std::string>(&it->second))
        return *s;
    return {};
}

ShellNotificationCenter& ShellNotificationCenter::defaultCenter()
{
    // Never destroyed: plug-ins and static objects may still remove observers while the process ends.
    static ShellNotificationCenter* center = new ShellNotificationCenter;
    return *center;
}

ShellNotificationCenter::ShellNotificationCenter() = default;
ShellNotificationCenter::~ShellNotificationCenter() = default;

// An empty handler is dropped without a registration. Nothing checks for duplicates: an owner that
// registers twice under one name is called twice per post.
void ShellNotificationCenter::addObserver(const void* owner, const std::string& name, Handler handler)
{
    if (!handler)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The shared_ptr keeps a handler alive while it runs, even if it removes its own registration.
    m_entries.push_back({owner, name, std::make_shared<Handler>(std::move(handler)), std::make_shared<bool>(true)});
}

void ShellNotificationCenter::removeObserver(const void* owner, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Clearing the flag matters as much as erasing the entry, because a running post no longer
    // looks at m_entries.
    auto gone = [&](const Entry& e) {
        if (e.owner != owner || e.name != name)
            return false;
        *e.alive = false;
        return true;
    };
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), gone), m_entries.end());
}

void ShellNotificationCenter::removeObserver(const void* owner)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto gone = [&](const Entry& e) {
        if (e.owner != owner)
            return false;
        *e.alive = false;
        return true;
    };
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), gone), m_entries.end());
}

void ShellNotificationCenter::post(const std::string& name, ShellObject object, ShellDictionary userInfo)
{
    post(ShellNotification{name, std::move(object), std::move(userInfo)});
}

void ShellNotificationCenter::post(const ShellNotification& notification)
{
    // The handlers run on a snapshot, outside the lock, so they may post, add and remove observers.
    std::vector<Entry> targets;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (const Entry& e : m_entries)
            if (e.name == notification.name)
                targets.push_back(e);
    }
    // The flag is read just before each call, not once for the whole list: if A and B are
    // registered and A removes B, B is skipped in this same post.
    for (const Entry& e : targets) {
        bool alive;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            alive = *e.alive;
        }
        if (alive)
            (*e.handler)(notification);
    }
}

// Counts registrations, not owners.
size_t ShellNotificationCenter::observerCount(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_entries.begin(), m_entries.end(),
                                              [&](const Entry& e) { return e.name == name; }));
}

} // namespace tavrin
