/*
 * Looks texts up in one process-wide map, with the same mutex held for reading and for replacing
 * it. Results are returned as copies, so a later change of table does not touch them.
 */
#include "Localization.h"

#include <mutex>

namespace tavrin {

namespace {
std::mutex& tableMutex()
{
    static std::mutex m;
    return m;
}
std::map<std::string, std::string>& table()
{
    static std::map<std::string, std::string>* t = new std::map<std::string, std::string>;
    return *t;
}
} // namespace

std::string localizedString(const std::string& englishText)
{
    std::lock_guard<std::mutex> lock(tableMutex());
    auto it = table().find(englishText);
    return it == table().end() ? englishText : it->second;
}

void setLocalizedStrings(std::map<std::string, std::string> newTable)
{
    std::lock_guard<std::mutex> lock(tableMutex());
    table() = std::move(newTable);
}

} // namespace tavrin
