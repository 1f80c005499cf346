#include "virtualprinter/PrinterModels.h"

namespace PrinterModels {

namespace {

// 8 dots a millimetre (203 dpi) for most thermal printers; the 512-dot 80 mm printers print at 180.
// Fonts: A in 12 x 24 everywhere; B in 9 x 17, except the 640-dot printers' narrower 8 x 16; a
// font C (9 x 24, font B's width at font A's height) only on the 576-dot 80 mm printers. One colour,
// except the two-colour 80 mm printer, which prints its second colour in red and, as the older
// two-colour printers do, takes the control bytes SO, DC4, BEL and ESC 5.
constexpr PrinterModel Models[] = {
    {"58mm", "58 mm", 384, 203, {{12, 24}, {9, 17}, {}}, 1, false},
    {"80mm", "80 mm", 576, 203, {{12, 24}, {9, 17}, {9, 24}}, 1, false},
    {"80mm-2colour", "80 mm", 576, 203, {{12, 24}, {9, 17}, {9, 24}}, 2, true},
    {"80mm-512", "80 mm", 512, 180, {{12, 24}, {9, 17}, {}}, 1, false},
    {"3inch", "3 inch", 640, 203, {{12, 24}, {8, 16}, {}}, 1, false},
};

} // namespace

std::optional<PrinterModel> find(const QString& name)
{
    for (const PrinterModel& m : Models) {
        if (name == QLatin1String(m.name))
            return m;
    }
    return std::nullopt;
}

QStringList names()
{
    QStringList out;
    for (const PrinterModel& m : Models)
        out.append(QLatin1String(m.name));
    return out;
}

} // namespace PrinterModels
