#include "printer/link/DlgIFSet.h"

#include "app/AppState.h"
#include "app/Forms.h"
#include "app/Keyboard.h"
#include "app/MessageBoxFacade.h"
#include "printer/link/Devices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include <algorithm>

using Forms::timesNewRoman;
using Forms::twips;

namespace {

constexpr std::array<qint32, 6> BaudRates{1200, 2400, 4800, 9600, 19200, 38400};
constexpr std::array<int, 5> Timings{5, 10, 15, 20, 30};

template <typename Widget> Widget* placed(Widget* widget, const QString& name, const QRect& place)
{
    widget->setObjectName(name);
    widget->setGeometry(place);
    return widget;
}

} // namespace

DlgIFSet::DlgIFSet(AppState& state, MessageBoxFacade& messages, QWidget* parent, InterfaceTest test)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , state_(state)
    , messages_(messages)
    , test_(std::move(test))
{
    setObjectName(QStringLiteral("DlgIFSet"));
    setWindowTitle(QStringLiteral("Interface Set"));
    setModal(true);
    setFont(timesNewRoman(11.25));
    // Below the designed 3915 twips: a row for Test and the printer's answer.
    setFixedSize(Forms::pixels(5880), Forms::pixels(4560));

    auto label = [this](const QString& name, const QString& text, const QRect& place, Qt::Alignment align) {
        auto* l = placed(new QLabel(text, this), name, place);
        l->setAlignment(align | Qt::AlignVCenter);
        return l;
    };
    auto list = [this](const QString& name, const QStringList& items, const QRect& place) {
        auto* box = placed(new QComboBox(this), name, place);
        box->setEditable(false);
        box->addItems(items);
        return box;
    };
    const Qt::Alignment right = Qt::AlignRight;
    // The serial lists reach nearer the dividing line than their designed 1335 twips: at that width
    // the closed list cut " 19,200bps" and " DTR/DSR".
    constexpr int SerialListWidth = 1500;

    OptSerialIF = placed(new QRadioButton(QStringLiteral("&Serial Interface"), this), QStringLiteral("OptSerialIF"),
                         twips(480, 240, 2175, 255));
    label(QStringLiteral("LblMsg0"), QStringLiteral("&Port No."), twips(120, 840, 1095, 255), right);
    CboRPort =
        list(QStringLiteral("CboRPort"),
             {QStringLiteral(" COM1:"), QStringLiteral(" COM2:"), QStringLiteral(" COM3:"), QStringLiteral(" COM4:")},
             twips(1320, 720, SerialListWidth, 375));
    label(QStringLiteral("LblMsg1"), QStringLiteral("&Baud rate"), twips(120, 1200, 1095, 255), right);
    CboRBaud = list(QStringLiteral("CboRBaud"),
                    {QStringLiteral("  1,200bps"), QStringLiteral("  2,400bps"), QStringLiteral("  4,800bps"),
                     QStringLiteral("  9,600bps"), QStringLiteral(" 19,200bps"), QStringLiteral(" 38,400bps")},
                    twips(1320, 1080, SerialListWidth, 375));
    label(QStringLiteral("LblMsg2"), QStringLiteral("Parit&y bit"), twips(120, 1560, 1095, 255), right);
    CboRParity =
        list(QStringLiteral("CboRParity"), {QStringLiteral(" None"), QStringLiteral(" Odd"), QStringLiteral(" Even")},
             twips(1320, 1440, SerialListWidth, 375));
    label(QStringLiteral("LblMsg3"), QStringLiteral("Bit Len&gth"), twips(120, 1920, 1095, 255), right);
    CboRBitLength = list(QStringLiteral("CboRBitLength"), {QStringLiteral(" 7 bit"), QStringLiteral(" 8 bit")},
                         twips(1320, 1800, SerialListWidth, 375));
    label(QStringLiteral("LblMsg4"), QStringLiteral("Stop b&it"), twips(120, 2280, 1095, 255), right);
    CboRStopBit = list(QStringLiteral("CboRStopBit"), {QStringLiteral(" 1 bit"), QStringLiteral(" 2 bit")},
                       twips(1320, 2160, SerialListWidth, 375));
    label(QStringLiteral("LblMsg5"), QStringLiteral("&Control"), twips(120, 2640, 1095, 255), right);
    CboRCont = list(QStringLiteral("CboRCont"), {QStringLiteral(" DTR/DSR"), QStringLiteral(" Xon/Xoff")},
                    twips(1320, 2520, SerialListWidth, 375));
    auto* timing = label(QStringLiteral("LblCommTiming"), QStringLiteral("Communication E&rror Timing"),
                         twips(240, 3240, 1575, 495), Qt::AlignLeft);
    timing->setWordWrap(true);
    CboCommTime = list(QStringLiteral("CboCommTime"),
                       {QStringLiteral("  5s"), QStringLiteral(" 10s"), QStringLiteral(" 15s"), QStringLiteral(" 20s"),
                        QStringLiteral(" 30s")},
                       twips(1920, 3360, 975, 375));

    auto* line1 = placed(new QFrame(this), QStringLiteral("Line1"), twips(2880, 120, 15, 2880));
    line1->setFrameShape(QFrame::VLine);
    OptParallelIF = placed(new QRadioButton(QStringLiteral("P&arallel Interface"), this),
                           QStringLiteral("OptParallelIF"), twips(3240, 240, 2175, 255));
    label(QStringLiteral("LblMsg6"), QStringLiteral("Port N&o."), twips(3000, 840, 1095, 255), right);
    CboPPort =
        list(QStringLiteral("CboPPort"), {QStringLiteral(" LPT1:"), QStringLiteral(" LPT2:"), QStringLiteral(" LPT3:")},
             twips(4200, 720, 1335, 375));
    ChkOutFile = placed(new QCheckBox(QStringLiteral("Output to &File"), this), QStringLiteral("ChkOutFile"),
                        twips(3360, 1200, 2055, 255));
    auto* line2 = placed(new QFrame(this), QStringLiteral("Line2"), twips(2880, 1560, 2640, 15));
    line2->setFrameShape(QFrame::HLine);

    OptLANIF = placed(new QRadioButton(QStringLiteral("&LAN Interface"), this), QStringLiteral("OptLANIF"),
                      twips(3240, 1800, 2295, 255));
    const std::array<const char*, 4> initialIp{"192", "168", "1", "1"};
    for (int i = 0; i < 4; ++i) {
        TxtIPAddr[i] = placed(new QLineEdit(QLatin1String(initialIp[i]), this), QStringLiteral("TxtIPAddr%1").arg(i),
                              twips(3240 + 600 * i, 2280, 495, 375));
        TxtIPAddr[i]->setMaxLength(3);
        // Digits only as typed; a full stop moves on to the next part, as an address is written.
        TxtIPAddr[i]->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), TxtIPAddr[i]));
        TxtIPAddr[i]->installEventFilter(this);
        connect(TxtIPAddr[i], &QLineEdit::textChanged, this, &DlgIFSet::checkAddress);
    }
    for (int i = 0; i < 3; ++i) {
        auto* bar = label(QStringLiteral("LblLANIPBar%1").arg(i), QStringLiteral("-"),
                          twips(3600 + 600 * i, 2280, 375, 255), Qt::AlignHCenter);
        bar->setFont(timesNewRoman(14.25, true));
    }
    label(QStringLiteral("LblLANSendPort"), QStringLiteral("Sen&d Port No."), twips(3120, 2760, 1695, 255), right);
    TxtSendPort =
        placed(new QLineEdit(QStringLiteral("9100"), this), QStringLiteral("TxtSendPort"), twips(4920, 2760, 615, 375));
    TxtSendPort->setMaxLength(4);

    auto* cancel = placed(new QPushButton(QStringLiteral("Ca&ncel"), this), QStringLiteral("CmdCancel"),
                          twips(3480, 3240, 975, 495));
    auto* set =
        placed(new QPushButton(QStringLiteral("S&et"), this), QStringLiteral("CmdSet"), twips(4680, 3240, 975, 495));
    set->setDefault(true);
    set->setAutoDefault(true);
    cancel->setAutoDefault(false);
    connect(set, &QPushButton::clicked, this, &DlgIFSet::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* line3 = placed(new QFrame(this), QStringLiteral("Line3"), twips(120, 3810, 5640, 15));
    line3->setFrameShape(QFrame::HLine);
    CmdTest =
        placed(new QPushButton(QStringLiteral("&Test"), this), QStringLiteral("CmdTest"), twips(240, 3930, 975, 495));
    CmdTest->setAutoDefault(false);
    CmdTest->setEnabled(bool(test_));
    CmdTest->setToolTip(QStringLiteral("Asks the printer for its state over the interface chosen here, before Set"));
    connect(CmdTest, &QPushButton::clicked, this, &DlgIFSet::test);
    LblTestAnswer = placed(new QLabel(this), QStringLiteral("LblTestAnswer"), twips(1320, 3870, 4440, 615));
    LblTestAnswer->setWordWrap(true);
    LblTestAnswer->setTextFormat(Qt::PlainText);
    LblTestAnswer->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LblTestAnswer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LblTestAnswer->setFont(timesNewRoman(9.75));

    // The operator sees which device each port name stands for.
    const SettingsRecord& s = state_.AppSettings;
    for (int i = 0; i < CboRPort->count(); ++i)
        CboRPort->setItemData(i, PortDevices::serial(s, i + 1), Qt::ToolTipRole);
    for (int i = 0; i < CboPPort->count(); ++i)
        CboPPort->setItemData(i, PortDevices::parallel(s, i + 1), Qt::ToolTipRole);
    auto followTip = [](QComboBox* box) {
        box->setToolTip(box->itemData(box->currentIndex(), Qt::ToolTipRole).toString());
        connect(box, &QComboBox::currentIndexChanged, box,
                [box](int index) { box->setToolTip(box->itemData(index, Qt::ToolTipRole).toString()); });
    };
    followTip(CboRPort);
    followTip(CboPPort);

    fill();
    Keyboard::arrange(this);
}

void DlgIFSet::fill()
{
    const SettingsRecord& s = state_.AppSettings;
    CboPPort->setCurrentIndex(s.LptPort - 1);
    CboRPort->setCurrentIndex(s.ComPort - 1);
    const auto baud = std::find(BaudRates.begin(), BaudRates.end(), s.ComBaud);
    CboRBaud->setCurrentIndex(baud == BaudRates.end() ? 4 : int(baud - BaudRates.begin()));
    CboRParity->setCurrentIndex(s.ComParity);
    CboRBitLength->setCurrentIndex(s.ComDataBits - 7);
    CboRStopBit->setCurrentIndex(s.ComStopBits - 1);
    CboRCont->setCurrentIndex(s.ComFlow);
    for (int i = 0; i < 4; ++i)
        TxtIPAddr[i]->setText(QString::number(s.LanIp[i]));

    QRadioButton* current = s.IfType == 2 ? OptParallelIF : s.IfType == 3 ? OptLANIF : OptSerialIF;
    if (s.IfType >= 1 && s.IfType <= 3)
        current->setChecked(true);
    // Focus on the interface in use, so the arrow keys move from there.
    current->setFocus(Qt::OtherFocusReason);

    const auto timing = std::find(Timings.begin(), Timings.end(), s.BusyTiming);
    CboCommTime->setCurrentIndex(timing == Timings.end() ? 1 : int(timing - Timings.begin()));
    if (s.OutputToFile)
        ChkOutFile->setChecked(true);
    TxtSendPort->setText(QString::number(s.LanSendPort));
}

bool DlgIFSet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text == u"." || text == u"," || text == u" ") {
            for (int i = 0; i < 3; ++i) {
                if (watched == TxtIPAddr[i] && !TxtIPAddr[i]->text().isEmpty()) {
                    TxtIPAddr[i + 1]->setFocus(Qt::TabFocusReason);
                    TxtIPAddr[i + 1]->selectAll();
                }
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DlgIFSet::checkAddress()
{
    bool allRight = true;
    for (QLineEdit* box : TxtIPAddr) {
        const double part = LeadingNumber(box->text());
        const bool right = part >= 0 && part <= 255;
        allRight = allRight && right;
        QPalette palette = box->palette();
        palette.setColor(QPalette::Text, right ? QApplication::palette(box).color(QPalette::Text) : QColor(0xc0, 0, 0));
        box->setPalette(palette);
        box->setToolTip(right ? QString() : QStringLiteral("Each part of the address is a number from 0 to 255"));
    }
    if (!allRight)
        LblTestAnswer->setText(QStringLiteral("Each part of the IP address is a number from 0 to 255."));
    else if (LblTestAnswer->text().startsWith(u"Each part"))
        LblTestAnswer->clear();
}

void DlgIFSet::test()
{
    const std::optional<SettingsRecord> settings = entered();
    if (!settings || !test_)
        return;
    LblTestAnswer->setText(QStringLiteral("Asking the printer..."));
    CmdTest->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString answer = test_(*settings);
    QApplication::restoreOverrideCursor();
    CmdTest->setEnabled(true);
    LblTestAnswer->setText(answer);
}

void DlgIFSet::confirm()
{
    const std::optional<SettingsRecord> settings = entered();
    if (!settings)
        return;
    state_.AppSettings = *settings;
    state_.DialogCancelled = false;
    accept();
}

std::optional<SettingsRecord> DlgIFSet::entered()
{
    std::array<double, 4> parts{};
    for (int i = 0; i < 4; ++i) {
        parts[i] = LeadingNumber(TxtIPAddr[i]->text());
        if (!(parts[i] >= 0 && parts[i] <= 255)) {
            messages_.tell(this, QStringLiteral("IP Addr is not correct. Please reconfirm it."),
                           QStringLiteral("IP address Error!"), QMessageBox::Warning);
            return std::nullopt;
        }
    }
    const double port = LeadingNumber(TxtSendPort->text());
    if (!(port >= 1 && port <= 9999)) {
        messages_.tell(this, QStringLiteral("Send Port is not correct. Please reconfirm the port number."),
                       QStringLiteral("Send Port Error!"), QMessageBox::Warning);
        return std::nullopt;
    }

    SettingsRecord s = state_.AppSettings;
    for (int i = 0; i < 4; ++i)
        s.LanIp[i] = quint8(RoundHalfEven(parts[i], 0, 255).value_or(0));
    s.LanSendPort = RoundHalfEven(port, 1, 9999).value_or(9100);
    s.IfType = OptSerialIF->isChecked() ? 1 : OptParallelIF->isChecked() ? 2 : 3;
    s.LptPort = quint8(CboPPort->currentIndex() + 1);
    s.ComPort = quint8(CboRPort->currentIndex() + 1);
    if (const int baud = CboRBaud->currentIndex(); baud >= 0)
        s.ComBaud = BaudRates[baud];
    s.ComParity = quint8(CboRParity->currentIndex());
    s.ComDataBits = quint8(CboRBitLength->currentIndex() + 7);
    s.ComStopBits = quint8(CboRStopBit->currentIndex() + 1);
    s.ComFlow = quint8(CboRCont->currentIndex());
    const int timing = CboCommTime->currentIndex();
    s.BusyTiming = timing >= 0 && timing < int(Timings.size()) ? Timings[timing] : 10;
    s.OutputToFile = ChkOutFile->isChecked();
    return s;
}
