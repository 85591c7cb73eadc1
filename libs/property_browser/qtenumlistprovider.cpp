/*
 * Builds, once per process, the lists of size policies, languages and countries, together with the
 * maps that turn list positions into enum values and back. The constructor fills the policies from
 * Qt's meta-object data and then calls initLocale for the rest. Afterwards the object is reached
 * only as a const reference, and the lookup methods just read the tables.
 */
#include "property_browser/qtenumlistprovider.h"

#include "property_browser/qtmetaenumwrapper.h"

#include <QMetaProperty>
#include <QMultiMap>

const QtEnumListProvider& QtEnumListProvider::instance()
{
    // Built on the first call; the language guarantees a single construction even with several
    // threads.
    static const QtEnumListProvider provider;
    return provider;
}

QtEnumListProvider::QtEnumListProvider()
{
    const QMetaObject& meta = QtMetaEnumWrapper::staticMetaObject;
    // propertyOffset() is the index of the first property the wrapper class declares itself, so
    // the size policy property has to stay first there.
    const QMetaProperty policy = meta.property(meta.propertyOffset());
    policyEnum_ = policy.enumerator();
    for (int i = 0; i < policyEnum_.keyCount(); ++i) {
        policyNames_.append(QLatin1String(policyEnum_.key(i)));
    }
    initLocale();
}

void QtEnumListProvider::initLocale()
{
    // Names in QString order; among equal names the later entry comes first.
    QMultiMap<QString, QLocale::Language> languagesByName;
    // Codes above the last language of the Qt in use have no entries in its tables.
    for (int code = QLocale::C; code <= QLocale::LastLanguage; ++code) {
        const auto language = static_cast<QLocale::Language>(code);
        // QLocale falls back to another language when it has no data for the one asked for; a code
        // that does not come back unchanged is left out.
        if (QLocale(language, QLocale::AnyScript, QLocale::AnyCountry).language() == language) {
            languagesByName.insert(QLocale::languageToString(language), language);
        }
    }
    const QLocale system = QLocale::system();
    if (!languagesByName.contains(QLocale::languageToString(system.language()))) {
        languagesByName.insert(QLocale::languageToString(system.language()), system.language());
    }

    for (auto it = languagesByName.cbegin(); it != languagesByName.cend(); ++it) {
        const QLocale::Language language = it.value();
        QList<QLocale::Country> countries;
        for (const QLocale& locale : QLocale::matchingLocales(language, QLocale::AnyScript, QLocale::AnyCountry)) {
            // A language can have several locales for one country, such as one for each script;
            // the country is listed once.
            if (!countries.contains(locale.territory())) {
                countries.append(locale.territory());
            }
        }
        if (countries.isEmpty() && language == system.language()) {
            countries.append(system.territory());
        }
        // Skipping before an index is taken keeps the language indices free of gaps.
        if (countries.isEmpty() || languageToIndex_.contains(language)) {
            continue;
        }
        QMultiMap<QString, QLocale::Country> countriesByName;
        for (QLocale::Country country : std::as_const(countries)) {
            countriesByName.insert(QLocale::territoryToString(country), country);
        }

        // The size before the append further down is the position the name will get: the first
        // language accepted has index 0, the next one 1. The maps and languageNames_ depend on
        // this match.
        const int languageIndex = languageNames_.size();
        indexToLanguage_[languageIndex] = language;
        languageToIndex_[language] = languageIndex;
        QStringList names;
        int countryIndex = 0;
        // Country indices follow the names in sorted order and start at 0 again for each language,
        // so a country index means nothing without its language.
        for (auto c = countriesByName.cbegin(); c != countriesByName.cend(); ++c, ++countryIndex) {
            names.append(c.key());
            indexToCountry_[languageIndex][countryIndex] = c.value();
            countryToIndex_[language][c.value()] = countryIndex;
        }
        languageNames_.append(QLocale::languageToString(language));
        countryNames_[language] = names;
    }
}

int QtEnumListProvider::policyIndex(QSizePolicy::Policy policy) const
{
    for (int i = 0; i < policyEnum_.keyCount(); ++i) {
        // Compares values because positions and values differ: QSizePolicy::Maximum, for example,
        // has the value 4 but is not the fifth key.
        if (policyEnum_.value(i) == policy) {
            return i;
        }
    }
    return -1;
}

QSizePolicy::Policy QtEnumListProvider::policyAt(int index) const
{
    // The index must lie within the key count; QMetaEnum::value gives -1 for others, which is no
    // policy.
    return static_cast<QSizePolicy::Policy>(policyEnum_.value(index));
}

QStringList QtEnumListProvider::countryNames(QLocale::Language language) const
{
    return countryNames_.value(language);
}

std::pair<int, int> QtEnumListProvider::localeIndices(QLocale::Language language, QLocale::Country country) const
{
    const auto languageIt = languageToIndex_.constFind(language);
    if (languageIt == languageToIndex_.cend()) {
        return {-1, -1};
    }
    // A known language with a country outside its list gives its index and -1, so the two halves
    // have to be checked separately.
    return {*languageIt, countryToIndex_.value(language).value(country, -1)};
}

std::pair<QLocale::Language, QLocale::Country> QtEnumListProvider::localeAt(int languageIndex, int countryIndex) const
{
    const auto languageIt = indexToLanguage_.constFind(languageIndex);
    if (languageIt == indexToLanguage_.cend()) {
        return {QLocale::C, QLocale::AnyCountry};
    }
    // Reverses localeIndices; a country index that is not in the table, such as -1, gives
    // AnyCountry with the language kept.
    return {*languageIt, indexToCountry_.value(languageIndex).value(countryIndex, QLocale::AnyCountry)};
}
