#pragma once

#include "printer/ops/SendHistory.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QObject>

#include <functional>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTableView;

// The rows of the send history as a table: started, printer, name, operation, command set,
// images, bytes, seconds, result, reason.
class SendHistoryModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<SendHistory::Row> rows);
    const SendHistory::Row& row(int index) const { return rows_[size_t(index)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<SendHistory::Row> rows_;
};

// The Send History window: the table, newest first, with a filter by printer (FilterPrinter) and
// by result (FilterResult); a history that cannot be read says why in HistoryProblem.
class DlgSendHistory final : public QDialog
{
    Q_OBJECT

public:
    DlgSendHistory(const QString& where, QWidget* parent);

    SendHistoryModel& model() { return model_; }

private:
    void reload();

    SendHistory::Store store_;
    SendHistoryModel model_;
    QComboBox* printer_ = nullptr;
    QComboBox* result_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* problem_ = nullptr;
};

// View > Send History. Takes only what it uses: the window to own its dialog, the View menu to put
// its item in, and where the history is, asked each time (the settings may change it).
class SendHistoryCommand final : public QObject
{
    Q_OBJECT

public:
    SendHistoryCommand(QWidget& window, QMenu& viewMenu, std::function<QString()> where);

    void show();

private:
    QWidget& window_;
    std::function<QString()> where_;
    QAction* item_ = nullptr;
};
