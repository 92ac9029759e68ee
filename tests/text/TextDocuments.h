// Rows of documents with text layers and their events, written as raw SQL for the text-layer tests.
#pragma once

#include <string>

namespace texttest {

inline std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// A Layer row of any type, visible at full opacity.
inline std::string TypedLayerRow(int id, int type, double order, int active, int ox = 0, int oy = 0, int visible = 1)
{
    return "INSERT INTO Layer VALUES(" + std::to_string(id) + ", " + std::to_string(type) + ", " +
           std::to_string(order) + ", " + std::to_string(visible) + ", " + std::to_string(ox) + ", " +
           std::to_string(oy) + ", 255, 0, " + std::to_string(active) + ", 0, 0, 0, 0, 0);";
}

// An event row with its class, layer (Para1), the two texts and Para2..Para5.
inline std::string EventRow(int index, int eventClass, int layerID, const std::string& fileName,
                            const std::string& fileNameFrom = "", float p2 = 0, float p3 = 0, float p4 = 0,
                            float p5 = 0, int stroke = 0)
{
    return "INSERT INTO EventDataInfo(EventIndex, Time, EventClass, StrokeID, FileName, Para1, Para2, Para3, Para4, "
           "Para5, Para6, Para7, Para8, Para9, FileNameFrom) VALUES(" +
           std::to_string(index) + ", 0, " + std::to_string(eventClass) + ", " + std::to_string(stroke) + ", " +
           Quoted(fileName) + ", " + std::to_string(layerID) + ", " + std::to_string(p2) + ", " +
           std::to_string(p3) + ", " + std::to_string(p4) + ", " + std::to_string(p5) + ", 0, 0, 0, 0, " +
           Quoted(fileNameFrom) + ");";
}

} // namespace texttest
