// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/options/ui/frmoptions.h"

#include "client/controls/dialogs.h"
#include "client/controls/readablecolours.h"
#include "client/options/ui/servercertificatesdialog.h"
#include "client/core/incomingfolder.h"

#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>

namespace {

using Check = OptionsModel::Check;
using Slider = OptionsModel::Slider;

/// An etched line across the dialog: dark grey with a white line one pixel below.
class EtchedLine : public QWidget
{
public:
    EtchedLine(QWidget *parent, int top) : QWidget(parent)
    {
        setObjectName(QStringLiteral("etchedLine"));
        // Two pixels high, one for each line that paintEvent() draws.
        setGeometry(0, top, FrmOptions::InnerSize.width(), 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QColor(128, 128, 128));
        // drawLine() includes its end point: at a width of 417 the last pixel is 416.
        painter.drawLine(0, 0, width() - 1, 0);
        painter.setPen(Qt::white);
        painter.drawLine(0, 1, width() - 1, 1);
    }
};

QFont buttonFont()
{
    QFont verdana(QStringLiteral("Verdana"));
    verdana.setPointSizeF(8.25);
    return verdana;
}

// Headings start at Left; the controls below them start at Left + Indent, which is x = 20.
constexpr int Left = 8;
constexpr int Indent = 12;

} // namespace

FrmOptions::FrmOptions(Settings &settings, VoiceLevels *voice, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      m_model(settings, voice)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Zwatter - Optionen"));
    // Closing deletes the object, so it must be created with new, and a pointer kept elsewhere
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(InnerSize);
    // The dialog font of the design's era; the longest caption fits the width with it.
    QFont dialogFont(QStringLiteral("Arial"));
    dialogFont.setPointSizeF(8);
    // Set before buildControls(), because heading() takes the font a new label inherits and makes
    // a bold copy of it.
    setFont(dialogFont);
    // showModel() uses the pointers that buildControls() stores, so this order is fixed.
    buildControls();
    showModel();

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // With an available area of 1920 by 1040 at the origin, its centre is (959, 519) and the
        // dialog goes to (751, 344). Without a primary screen the position is left to the window
        // system.
        QRect place(QPoint(0, 0), InnerSize);
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
}

// Lays out the rows at fixed pixel positions, so a new row means moving everything below it by
// hand. All widgets are children of the dialog and are deleted with it. The values stay at their
// defaults until showModel() fills them in.
void FrmOptions::buildControls()
{
    auto heading = [this](const QString &text, int top) {
        auto *label = new QLabel(text, this);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        QPalette blue = label->palette();
        // The design's blue, made lighter where a dark palette would swallow it.
        blue.setColor(QPalette::WindowText, ReadableColours::readableOn(headingColour(), blue.color(QPalette::Window)));
        label->setPalette(blue);
        label->setGeometry(Left, top, InnerSize.width() - 2 * Left, 16);
        return label;
    };
    auto check = [this](Check which, const QString &caption, int top) {
        auto *box = new QCheckBox(caption, this);
        box->setObjectName(QStringLiteral("chkOption%1").arg(int(which)));
        box->setGeometry(Left + Indent, top, InnerSize.width() - Left - Indent - 4, 18);
        connect(box, &QCheckBox::toggled, this, [this, which](bool checked) { onCheckToggled(which, checked); });
        // The enum value is the array position, which lets showModel() and applyEnablingRule() go
        // from a loop counter back to a Check.
        m_chkOption[int(which)] = box;
    };
    auto slider = [this](Slider which, const char *name, const QString &caption, int column, int top) {
        // The left column starts at 20 and the right one at 208 + 8 = 216. Each is 188 wide, so
        // the left one ends at 207 and they do not touch.
        const int left = column == 0 ? Left + Indent : InnerSize.width() / 2 + Left;
        const int width = InnerSize.width() / 2 - Left - Indent;
        auto *label = new QLabel(caption, this);
        label->setGeometry(left, top, width, 14);
        auto *bar = new QSlider(Qt::Horizontal, this);
        bar->setObjectName(QLatin1String(name));
        // The range must be set before valueChanged is connected. A new slider stands at 0, so the
        // range 1 to 100 for Quality moves it to 1; if already connected, that would reach
        // moveSlider() as if the user had done it.
        bar->setRange(OptionsModel::range(which).minimum, OptionsModel::range(which).maximum);
        bar->setSingleStep(OptionsModel::SmallStep);
        bar->setPageStep(OptionsModel::LargeStep);
        bar->setGeometry(left, top + 14, width, 22);
        // valueChanged covers dragging, keys and clicks on the track alike.
        connect(bar, &QSlider::valueChanged, this, [this, which](int value) { onSliderMoved(which, value); });
        m_sliders[int(which)] = bar;
    };

    // sic: "Einkommende" is the program's own word; keep it.
    heading(QStringLiteral("Einkommende Nachrichten"), 6);
    check(Check::Sound, QStringLiteral("Sound abspielen"), 24);
    check(Check::SoundLimited, QStringLiteral("Sounds nur abspielen, wenn sich das Fenster im Vordergrund befindet"),
          42);
    check(Check::Flash, QStringLiteral("Blinkende Fenster aktivieren"), 60);
    check(Check::FlashLimited, QStringLiteral("Fenster nur blinken lassen, wenn es sich nicht im Vordergrund befindet"),
          78);
    // Beside the alerts: a desktop notification for what arrives in the background.
    check(Check::DesktopNotifications, QStringLiteral("Desktop-Benachrichtigungen"), 96);
    // A connection option, in the free right half of the last row.
    check(Check::AutoReconnect, QStringLiteral("Automatisch neu verbinden"), 96);
    // Replaces the full-width geometry that check() gave. The notification box still spans the
    // whole row, so this one has to be created after it to lie on top and receive the clicks in
    // the right half.
    m_chkOption[int(Check::AutoReconnect)]->setGeometry(InnerSize.width() / 2, 96, InnerSize.width() / 2 - 4, 18);
    new EtchedLine(this, 118);

    heading(QStringLiteral("Verzeichnisse"), 124);
    auto *pathLabel = new QLabel(QStringLiteral("Eingehende Dateien"), this);
    pathLabel->setGeometry(Left + Indent, 146, 110, 17);
    m_txtPath = new QLineEdit(this);
    m_txtPath->setObjectName(QStringLiteral("txtPath"));
    m_txtPath->setReadOnly(true);
    // An empty option means the download folder: shown greyed in the empty field.
    m_txtPath->setPlaceholderText(QDir::toNativeSeparators(IncomingFolder::downloadFolder()));
    // Runs from x = 132 for 241 pixels, which leaves a small gap before the button at 377.
    m_txtPath->setGeometry(Left + Indent + 112, 144, InnerSize.width() - (Left + Indent + 112) - 44, 21);
    m_cmdGetPath = new QPushButton(QStringLiteral("..."), this);
    m_cmdGetPath->setObjectName(QStringLiteral("cmdGetPath"));
    m_cmdGetPath->setFont(buttonFont());
    m_cmdGetPath->setGeometry(InnerSize.width() - 40, 144, 30, 21);
    connect(m_cmdGetPath, &QPushButton::clicked, this, &FrmOptions::chooseFolder);
    new EtchedLine(this, 172);

    heading(QStringLiteral("Nachrichten History"), 178);
    check(Check::SaveHistory, QStringLiteral("Nachrichten speichern"), 196);
    // The trusted servers share the row; the check box keeps the left half.
    m_chkOption[int(Check::SaveHistory)]->setGeometry(Left + Indent, 196, InnerSize.width() / 2 - Left - Indent, 18);
    m_cmdCertificates = new QPushButton(QStringLiteral("Gespeicherte Serverzertifikate…"), this);
    m_cmdCertificates->setObjectName(QStringLiteral("cmdCertificates"));
    m_cmdCertificates->setFont(buttonFont());
    m_cmdCertificates->setAutoDefault(false);
    m_cmdCertificates->setGeometry(InnerSize.width() - Left - 190, 193, 190, 23);
    connect(m_cmdCertificates, &QPushButton::clicked, this, [this] {
        // open() returns at once, so the dialog cannot live on the stack; it deletes itself when
        // closed.
        auto *dialog = new ServerCertificatesDialog(this);
        dialog->open();
    });
    new EtchedLine(this, 220);

    heading(QStringLiteral("Voice-Chat"), 226);
    slider(Slider::PlayVolume, "sldPlayVolume", QStringLiteral("Wiedergabe Lautstärke"), 0, 244);
    slider(Slider::Quality, "sldQuality", QStringLiteral(" Qualität"), 1, 244);
    slider(Slider::RecVolume, "sldRecVolume", QStringLiteral("Aufnahme Lautstärke"), 0, 282);
    slider(Slider::Trigger, "sldTrigger", QStringLiteral("Empfindlichkeit"), 1, 282);
    new EtchedLine(this, 322);

    m_cmdCancel = new QPushButton(QStringLiteral("Einstellungen verwerfen"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdOk = new QPushButton(QStringLiteral("Einstellungen übernehmen"), this);
    m_cmdOk->setObjectName(QStringLiteral("cmdOk"));
    for (QPushButton *button : {m_cmdCancel, m_cmdOk}) {
        button->setFont(buttonFont());
        button->setAutoDefault(false);
    }
    m_cmdCancel->setGeometry(Left, 327, 170, 23);
    m_cmdOk->setGeometry(InnerSize.width() - Left - 170, 327, 170, 23);
    connect(m_cmdCancel, &QPushButton::clicked, this, &FrmOptions::discardAndClose);
    connect(m_cmdOk, &QPushButton::clicked, this, &FrmOptions::acceptAndClose);
}

void FrmOptions::showModel()
{
    // Showing the loaded values is not a move by the user: nothing goes to the voice
    // client now.
    m_showing = true;
    // The cast relies on the Check values running from 0 without gaps. setChecked() may call
    // onCheckToggled(), which only writes the same value back into the model, so m_showing is not
    // needed there.
    for (int i = 0; i < OptionsModel::CheckCount; ++i)
        m_chkOption[i]->setChecked(m_model.isChecked(Check(i)));
    m_txtPath->setText(m_model.path());
    // Needed even though onCheckToggled() applies the rule too: when no box is ticked, no toggled
    // signal comes, and the two dependent boxes would stay enabled.
    applyEnablingRule();
    for (int i = 0; i < OptionsModel::SliderCount; ++i)
        m_sliders[i]->setValue(m_model.sliderValue(Slider(i)));
    m_showing = false;
}

void FrmOptions::applyEnablingRule()
{
    for (int i = 0; i < OptionsModel::CheckCount; ++i)
        m_chkOption[i]->setEnabled(m_model.isEnabled(Check(i)));
}

// The model takes the mark first, because applyEnablingRule() reads it from there. Unticking Sound
// greys out SoundLimited at once.
void FrmOptions::onCheckToggled(Check check, bool checked)
{
    m_model.setChecked(check, checked);
    applyEnablingRule();
}

// While m_showing is set, the value has just come from the model, so passing it on would only send
// the stored levels to the voice client again.
void FrmOptions::onSliderMoved(Slider slider, int value)
{
    if (!m_showing)
        m_model.moveSlider(slider, value);
}

void FrmOptions::chooseFolder()
{
    // The folder browser has no owner; cancelling it empties the field.
    Dialogs::browseForFolder(nullptr, QString(), this, [this](const QString &folder) {
        // The field is read-only and has no change handler, so model and field are both set here.
        // An empty folder brings the placeholder back, and the settings keep the old path until
        // OK.
        m_model.setPath(folder);
        m_txtPath->setText(folder);
    });
}

// The model belongs to the dialog, so its values have to be copied out before close() starts the
// deletion.
void FrmOptions::acceptAndClose()
{
    m_model.accept();
    close();
}

// The boxes, the folder and the slider positions need no reset, because they vanish with the
// dialog; only the voice client has received changes.
void FrmOptions::discardAndClose()
{
    m_model.discard();
    close();
}
