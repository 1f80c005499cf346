#pragma once

#include "app/Settings.h"

#include <QMetaType>

#include <functional>

Q_DECLARE_METATYPE(SettingsRecord)

// The default settings with one change, for rows of test tables.
inline SettingsRecord settingsWith(const std::function<void(SettingsRecord&)>& change)
{
    SettingsRecord record;
    change(record);
    return record;
}
