#include "printer/ops/SendHistoryCommand.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

namespace {

enum Column { Started, Printer, Name, Operation, Commands, Images, Bytes, Seconds, Result, Reason, ColumnCount };

} // namespace

void SendHistoryModel::setRows(std::vector<SendHistory::Row> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int SendHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int SendHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SendHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const SendHistory::Row& r = rows_[size_t(index.row())];
    if (role == Qt::TextAlignmentRole && (index.column() == Bytes || index.column() == Seconds))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case Started:
        return SendHistory::LocalTimeText(r.started);
    case Printer:
        return r.destination;
    case Name:
        return r.name;
    case Operation:
        return r.operation;
    case Commands:
        return r.commands;
    case Images: {
        // The keys or numbers; the hashes only in the tool tip, they are long.
        if (role == Qt::ToolTipRole)
            return SendHistory::ImagesText(r.images);
        QStringList keys;
        for (const SendHistory::Image& image : r.images)
            keys << image.key;
        return keys.join(QStringLiteral(", "));
    }
    case Bytes:
        return QString::number(r.bytes);
    case Seconds:
        return QString::number(r.seconds, 'f', 2);
    case Result:
        return r.status;
    case Reason:
        return r.reason;
    }
    return {};
}

QVariant SendHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const names[ColumnCount] = {"Started", "Printer", "Name",    "Operation", "Commands",
                                                   "Images",  "Bytes",   "Seconds", "Result",    "Reason"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

DlgSendHistory::DlgSendHistory(const QString& where, QWidget* parent) : QDialog(parent), store_(where)
{
    setObjectName(QStringLiteral("DlgSendHistory"));
    setWindowTitle(QStringLiteral("Send History"));
    resize(900, 420);

    printer_ = new QComboBox(this);
    printer_->setObjectName(QStringLiteral("FilterPrinter"));
    result_ = new QComboBox(this);
    result_->setObjectName(QStringLiteral("FilterResult"));
    result_->addItem(QStringLiteral("All results"), QString());
    for (const char* status : {"ok", "failed", "stopped"})
        result_->addItem(QString::fromLatin1(status), QString::fromLatin1(status));
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("HistoryProblem"));
    problem_->setWordWrap(true);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("HistoryTable"));
    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Printer:"), this));
    filters->addWidget(printer_, 1);
    filters->addWidget(new QLabel(QStringLiteral("Result:"), this));
    filters->addWidget(result_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(problem_);
    layout->addWidget(table_, 1);

    printer_->addItem(QStringLiteral("All printers"), QString());
    if (store_.open()) {
        for (const QString& destination : store_.destinations())
            printer_->addItem(destination, destination);
    }
    const QStringList warnings = store_.takeWarnings();
    problem_->setText(warnings.join(u'\n'));
    problem_->setVisible(!warnings.isEmpty());
    connect(printer_, &QComboBox::currentIndexChanged, this, &DlgSendHistory::reload);
    connect(result_, &QComboBox::currentIndexChanged, this, &DlgSendHistory::reload);
    reload();
}

void DlgSendHistory::reload()
{
    if (!store_.isOpen())
        return;
    SendHistory::Filter filter;
    filter.destination = printer_->currentData().toString();
    filter.status = result_->currentData().toString();
    QString error;
    std::optional<std::vector<SendHistory::Row>> rows = store_.rows(filter, &error);
    if (!rows) {
        problem_->setText(error);
        problem_->show();
        model_.setRows({});
        return;
    }
    model_.setRows(std::move(*rows));
    table_->resizeColumnsToContents();
}

SendHistoryCommand::SendHistoryCommand(QWidget& window, QMenu& viewMenu, std::function<QString()> where)
    : QObject(&window), window_(window), where_(std::move(where))
{
    viewMenu.addSeparator()->setObjectName(QStringLiteral("SepaV4"));
    item_ = viewMenu.addAction(QStringLiteral("Send &History"));
    item_->setObjectName(QStringLiteral("ViewSendHistory"));
    connect(item_, &QAction::triggered, this, &SendHistoryCommand::show);
}

void SendHistoryCommand::show()
{
    DlgSendHistory dialog(where_(), &window_);
    dialog.exec();
}
