#include "virtualprinter/PrinterModels.h"

namespace PrinterModels {

namespace {

// 8 dots a millimetre (203 dpi) for most thermal printers; the 512-dot 80 mm printers print at 180.
constexpr PrinterModel Models[] = {
    {"58mm", "58 mm", 384, 203},
    {"80mm", "80 mm", 576, 203},
    {"80mm-512", "80 mm", 512, 180},
    {"3inch", "3 inch", 640, 203},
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
