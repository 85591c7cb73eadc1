/*
 * Stores a QFont per property and splits it into seven sub-properties held by an int, an enum and
 * a bool manager. setValue writes the font and then pushes its parts down with settingValue on, so
 * the slots ignore those echoes. An edit of a sub-property reaches a slot with the flag off, which
 * changes one attribute in a copy of the font and calls setValue. Families are exchanged as
 * indices into familyNames, so that list and the names given to the Family sub-properties have to
 * agree.
 */
#include "property_browser/qtfontpropertymanager.h"

#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtcomponentmaps.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtpropertybrowserutils.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QTimer>

namespace {

// Keys of the component table; ComponentCount gives its size and must stay last.
enum Component { Family, PointSize, Bold, Italic, Underline, Strikeout, Kerning, ComponentCount };

// The threshold turns a weight into a switch: DemiBold shows as on, Medium as off.
bool isBold(const QFont& font)
{
    return font.weight() > QFont::Medium;
}

bool isItalic(const QFont& font)
{
    return font.style() != QFont::StyleNormal;
}

} // namespace

class QtFontPropertyManagerPrivate {
public:
    QMap<const QtProperty*, QFont> values;
    QtIntPropertyManager* intManager = nullptr;
    QtEnumPropertyManager* enumManager = nullptr;
    QtBoolPropertyManager* boolManager = nullptr;
    QtComponentMaps components{ComponentCount};
    QStringList familyNames;
    // Component changes caused by setValue itself are not folded back.
    bool settingValue = false;
    QTimer* fontDatabaseChangeTimer = nullptr;

    // A family that is not in the list gets index 0. An empty list gives 0 as well, which the enum
    // manager then refuses.
    int familyIndex(const QFont& font) const { return qMax(0, int(familyNames.indexOf(font.family()))); }
};

QtFontPropertyManager::QtFontPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtFontPropertyManagerPrivate>())
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // fontDatabaseChanged is a signal of QGuiApplication; the string form of connect looks it
        // up on the actual object at run time, so the QCoreApplication pointer is enough.
        connect(app, SIGNAL(fontDatabaseChanged()), this, SLOT(slotFontDatabaseChanged()));
    }
    d_->intManager = new QtIntPropertyManager(this);
    connect(d_->intManager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotIntChanged(QtProperty*,int)));
    d_->enumManager = new QtEnumPropertyManager(this);
    connect(d_->enumManager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotEnumChanged(QtProperty*,int)));
    d_->boolManager = new QtBoolPropertyManager(this);
    connect(d_->boolManager, SIGNAL(valueChanged(QtProperty*,bool)), this, SLOT(slotBoolChanged(QtProperty*,bool)));
    connect(d_->intManager, SIGNAL(propertyDestroyed(QtProperty*)), this, SLOT(slotPropertyDestroyed(QtProperty*)));
    connect(d_->enumManager, SIGNAL(propertyDestroyed(QtProperty*)), this, SLOT(slotPropertyDestroyed(QtProperty*)));
    connect(d_->boolManager, SIGNAL(propertyDestroyed(QtProperty*)), this, SLOT(slotPropertyDestroyed(QtProperty*)));
}

QtFontPropertyManager::~QtFontPropertyManager()
{
    clear();
}

QtIntPropertyManager* QtFontPropertyManager::intSubManager() const
{
    return d_->intManager;
}

QtEnumPropertyManager* QtFontPropertyManager::enumSubManager() const
{
    return d_->enumManager;
}

QtBoolPropertyManager* QtFontPropertyManager::boolSubManager() const
{
    return d_->boolManager;
}

QFont QtFontPropertyManager::value(const QtProperty* property) const
{
    return d_->values.value(property, QFont());
}

QString QtFontPropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    return it == d_->values.cend() ? QString() : QtPropertyBrowserUtils::fontValueText(*it);
}

QIcon QtFontPropertyManager::valueIcon(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    return it == d_->values.cend() ? QIcon() : QtPropertyBrowserUtils::fontValueIcon(*it);
}

void QtFontPropertyManager::setValue(QtProperty* property, const QFont& val)
{
    const auto it = d_->values.find(property);
    // QFont's equality does not cover the resolve mask, which records the attributes set
    // explicitly, so a font that differs only there is still stored and announced.
    if (it == d_->values.end() || (*it == val && it->resolveMask() == val.resolveMask())) {
        return;
    }
    *it = val;
    // The former state is restored later rather than false, so a setValue nested in another one,
    // through a slot on a sub-manager, does not end the outer call's protection early.
    const bool wasSettingValue = std::exchange(d_->settingValue, true);
    const QtComponentMaps& c = d_->components;
    // A family missing from the list shows as the first entry, yet the stored font keeps its own
    // family because the change is not folded back.
    d_->enumManager->setValue(c.component(Family, property), d_->familyIndex(val));
    d_->intManager->setValue(c.component(PointSize, property), val.pointSize());
    d_->boolManager->setValue(c.component(Bold, property), isBold(val));
    d_->boolManager->setValue(c.component(Italic, property), isItalic(val));
    d_->boolManager->setValue(c.component(Underline, property), val.underline());
    d_->boolManager->setValue(c.component(Strikeout, property), val.strikeOut());
    d_->boolManager->setValue(c.component(Kerning, property), val.kerning());
    d_->settingValue = wasSettingValue;
    Q_EMIT propertyChanged(property);
    Q_EMIT valueChanged(property, val);
}

void QtFontPropertyManager::slotIntChanged(QtProperty* property, int value)
{
    if (d_->settingValue) {
        return;
    }
    const auto [component, parent] = d_->components.parentOf(property);
    if (!parent || component != PointSize) {
        return;
    }
    QFont font = d_->values.value(parent);
    font.setPointSize(value);
    setValue(parent, font);
}

void QtFontPropertyManager::slotEnumChanged(QtProperty* property, int value)
{
    if (d_->settingValue) {
        return;
    }
    const auto [component, parent] = d_->components.parentOf(property);
    // The value is -1 when the list of names is empty, and there is no family to look up then.
    if (!parent || component != Family || value < 0 || value >= d_->familyNames.size()) {
        return;
    }
    QFont font = d_->values.value(parent);
    font.setFamily(d_->familyNames.at(value));
    setValue(parent, font);
}

void QtFontPropertyManager::slotBoolChanged(QtProperty* property, bool value)
{
    if (d_->settingValue) {
        return;
    }
    const auto [component, parent] = d_->components.parentOf(property);
    if (!parent) {
        return;
    }
    QFont font = d_->values.value(parent);
    switch (component) {
    case Bold:
        // Switching writes plain Bold or Normal, so a DemiBold font becomes Normal when switched
        // off and Bold when switched on again.
        font.setWeight(value ? QFont::Bold : QFont::Normal);
        break;
    case Italic:
        font.setStyle(value ? QFont::StyleItalic : QFont::StyleNormal);
        break;
    case Underline:
        font.setUnderline(value);
        break;
    case Strikeout:
        font.setStrikeOut(value);
        break;
    case Kerning:
        font.setKerning(value);
        break;
    default:
        return;
    }
    setValue(parent, font);
}

void QtFontPropertyManager::slotPropertyDestroyed(QtProperty* property)
{
    d_->components.componentDestroyed(property);
}

void QtFontPropertyManager::slotFontDatabaseChanged()
{
    if (!d_->fontDatabaseChangeTimer) {
        d_->fontDatabaseChangeTimer = new QTimer(this);
        d_->fontDatabaseChangeTimer->setInterval(0);
        d_->fontDatabaseChangeTimer->setSingleShot(true);
        connect(d_->fontDatabaseChangeTimer, SIGNAL(timeout()), this, SLOT(slotFontDatabaseDelayedChange()));
    }
    // A running timer is left alone, so three notifications in a row lead to one refresh.
    if (!d_->fontDatabaseChangeTimer->isActive()) {
        d_->fontDatabaseChangeTimer->start();
    }
}

void QtFontPropertyManager::slotFontDatabaseDelayedChange()
{
    // The enum values are indices into the old list, so it is kept to turn them back into names.
    // With A, C before and A, B, C after, index 1 means C and becomes 2; taken over unchanged it
    // would mean B.
    const QStringList oldFamilies = d_->familyNames;
    // Replaced before the loop, since slotEnumChanged looks the new indices up in familyNames.
    d_->familyNames = QFontDatabase::families();
    // keys() is a copy, so fonts written through slotEnumChanged do not disturb the loop.
    for (const QtProperty* parent : d_->values.keys()) {
        QtProperty* family = d_->components.component(Family, parent);
        if (!family) {
            continue;
        }
        const int oldIndex = d_->enumManager->value(family);
        const QString oldFamily = oldIndex >= 0 && oldIndex < oldFamilies.size() ? oldFamilies.at(oldIndex) : QString();
        const int newIndex = qMax(0, int(d_->familyNames.indexOf(oldFamily)));
        d_->enumManager->setEnumNames(family, d_->familyNames);
        d_->enumManager->setValue(family, newIndex);
    }
}

void QtFontPropertyManager::initializeProperty(QtProperty* property)
{
    const QFont font;
    d_->values[property] = font;

    const auto add = [](QtAbstractPropertyManager* manager, const QString& name) {
        QtProperty* component = manager->addProperty();
        component->setPropertyName(name);
        return component;
    };
    // Called after a component has got its starting value: until it is recorded, the slots find no
    // parent for it and leave the font alone.
    const auto record = [&](int index, QtProperty* component) {
        d_->components.add(index, property, component);
        property->addSubProperty(component);
    };

    QtProperty* family = add(d_->enumManager, tr("Family"));
    if (d_->familyNames.isEmpty()) {
        d_->familyNames = QFontDatabase::families();
    }
    d_->enumManager->setEnumNames(family, d_->familyNames);
    // Has to follow setEnumNames, which resets the index to 0.
    d_->enumManager->setValue(family, d_->familyIndex(font));
    record(Family, family);

    QtProperty* pointSize = add(d_->intManager, tr("Point Size"));
    d_->intManager->setValue(pointSize, font.pointSize());
    d_->intManager->setMinimum(pointSize, 1);
    record(PointSize, pointSize);

    // QT_TR_NOOP only marks the literals for translation; tr() in the loop translates them. The
    // entries run parallel to states, so both need the same order and the loop bound has to match
    // their length.
    const std::pair<int, const char*> switches[] = {
        {Bold, QT_TR_NOOP("Bold")},           {Italic, QT_TR_NOOP("Italic")},   {Underline, QT_TR_NOOP("Underline")},
        {Strikeout, QT_TR_NOOP("Strikeout")}, {Kerning, QT_TR_NOOP("Kerning")},
    };
    const bool states[] = {isBold(font), isItalic(font), font.underline(), font.strikeOut(), font.kerning()};
    for (int i = 0; i < 5; ++i) {
        QtProperty* component = add(d_->boolManager, tr(switches[i].second));
        d_->boolManager->setValue(component, states[i]);
        record(switches[i].first, component);
    }
}

void QtFontPropertyManager::uninitializeProperty(QtProperty* property)
{
    // The font is dropped last, so it is still there for a slot that the removal of the components
    // sets off.
    d_->components.removeParent(property);
    d_->values.remove(property);
}

#include "moc_qtfontpropertymanager.cpp"
