/*
 * Keeps one QLocale per property and mirrors it in two enum sub-properties, Language and Country.
 * setValue stores a locale and pushes the matching list indices down to them. An edit of a
 * sub-property comes back through slotEnumChanged, which builds a locale from the indices and
 * calls setValue on the parent. The equality check there stops the round trip once the stored
 * locale matches. QtEnumListProvider translates between locales and indices in both directions.
 */
#include "property_browser/qtlocalepropertymanager.h"

#include "property_browser/qtcomponentmaps.h"
#include "property_browser/qtenumlistprovider.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtproperty.h"

#include <QDebug>

namespace {

// The enumerators serve as component numbers, so ComponentCount must stay last to equal the number
// of components, here 2.
enum Component { Language, Country, ComponentCount };

} // namespace

class QtLocalePropertyManagerPrivate {
public:
    QMap<const QtProperty*, QLocale> values;
    QtEnumPropertyManager* enumManager = nullptr;
    QtComponentMaps components{ComponentCount};
};

QtLocalePropertyManager::QtLocalePropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtLocalePropertyManagerPrivate>())
{
    // As a QObject child the enum manager is deleted by the base destructor, so it still exists
    // while clear() runs in this class's destructor.
    d_->enumManager = new QtEnumPropertyManager(this);
    connect(d_->enumManager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotEnumChanged(QtProperty*,int)));
    connect(d_->enumManager, SIGNAL(propertyDestroyed(QtProperty*)), this, SLOT(slotPropertyDestroyed(QtProperty*)));
}

QtLocalePropertyManager::~QtLocalePropertyManager()
{
    clear();
}

QtEnumPropertyManager* QtLocalePropertyManager::enumSubManager() const
{
    return d_->enumManager;
}

QLocale QtLocalePropertyManager::value(const QtProperty* property) const
{
    return d_->values.value(property, QLocale());
}

QString QtLocalePropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    // Unlike value(), which falls back to the default locale, the text of an unheld property is
    // empty.
    if (it == d_->values.cend()) {
        return QString();
    }
    const QtEnumListProvider& lists = QtEnumListProvider::instance();
    const QLocale::Language language = it->language();
    const QLocale::Country country = it->territory();
    // An index of -1 means the lists do not offer that language or country.
    const auto [languageIndex, countryIndex] = lists.localeIndices(language, country);
    if (languageIndex == -1) {
        qWarning("QtLocalePropertyManager::valueText: Unknown language %d", int(language));
        return tr("<Invalid>");
    }
    const QString languageName = lists.languageNames().at(languageIndex);
    if (countryIndex == -1) {
        qWarning("QtLocalePropertyManager::valueText: Unknown country %d for %s", int(country),
                 languageName.toLocal8Bit().constData());
        return languageName;
    }
    return tr("%1, %2").arg(languageName, lists.countryNames(language).at(countryIndex));
}

void QtLocalePropertyManager::setValue(QtProperty* property, const QLocale& val)
{
    // Locales with equal language and territory can still differ, for instance in number options.
    // Such a change passes this check and is announced although both indices stay the same.
    const auto it = d_->values.find(property);
    if (it == d_->values.end() || *it == val) {
        return;
    }
    // Keeps the previous locale for the language comparison below. The new one is stored before
    // the sub-properties are touched, because their valueChanged re-enters through
    // slotEnumChanged, which reads the stored locale.
    const QLocale oldLocale = *it;
    *it = val;
    const QtEnumListProvider& lists = QtEnumListProvider::instance();
    const auto [languageIndex, countryIndex] = lists.localeIndices(val.language(), val.territory());
    QtProperty* country = d_->components.component(Country, property);
    if (val.language() != oldLocale.language()) {
        d_->enumManager->setValue(d_->components.component(Language, property), languageIndex);
        // The names are replaced before the index is set: a country index has meaning only within
        // the list of its own language.
        d_->enumManager->setEnumNames(country, lists.countryNames(val.language()));
    }
    d_->enumManager->setValue(country, countryIndex);
    Q_EMIT propertyChanged(property);
    Q_EMIT valueChanged(property, val);
}

void QtLocalePropertyManager::slotEnumChanged(QtProperty* property, int value)
{
    const auto [component, parent] = d_->components.parentOf(property);
    // Enum properties that are not a component of a held locale have no parent and are ignored.
    if (!parent) {
        return;
    }
    const QtEnumListProvider& lists = QtEnumListProvider::instance();
    const QLocale current = d_->values.value(parent);
    QLocale locale;
    if (component == Language) {
        // Only the language of the pair is used, so the country index 0 is a filler. The current
        // territory is kept as a wish: QLocale picks another one if it has no data for the
        // combination.
        locale = QLocale(lists.localeAt(value, 0).first, current.territory());
    } else {
        // The new value is an index into the current language's country list, so the language
        // index is needed too. With language index 4 and country index 2, the locale comes from
        // localeAt(4, 2).
        const int languageIndex = d_->enumManager->value(d_->components.component(Language, parent));
        const auto [language, country] = lists.localeAt(languageIndex, value);
        locale = QLocale(language, country);
    }
    setValue(parent, locale);
}

void QtLocalePropertyManager::slotPropertyDestroyed(QtProperty* property)
{
    d_->components.componentDestroyed(property);
}

void QtLocalePropertyManager::initializeProperty(QtProperty* property)
{
    // A default-constructed QLocale is the application's default locale, so a new property starts
    // from that.
    const QLocale locale;
    d_->values[property] = locale;
    const QtEnumListProvider& lists = QtEnumListProvider::instance();
    const auto [languageIndex, countryIndex] = lists.localeIndices(locale.language(), locale.territory());

    QtProperty* language = d_->enumManager->addProperty();
    language->setPropertyName(tr("Language"));
    d_->enumManager->setEnumNames(language, lists.languageNames());
    d_->enumManager->setValue(language, languageIndex);
    // Registered only after names and index are set, so slotEnumChanged finds no parent for the
    // signals of this setup and does not call setValue on a half-built property.
    d_->components.add(Language, property, language);
    property->addSubProperty(language);

    QtProperty* country = d_->enumManager->addProperty();
    country->setPropertyName(tr("Country"));
    // The list must belong to the initial language, since countryIndex was looked up for that
    // language.
    d_->enumManager->setEnumNames(country, lists.countryNames(locale.language()));
    d_->enumManager->setValue(country, countryIndex);
    d_->components.add(Country, property, country);
    property->addSubProperty(country);
}

void QtLocalePropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->components.removeParent(property);
    d_->values.remove(property);
}

#include "moc_qtlocalepropertymanager.cpp"
