#pragma once

#include <QLocale>
#include <QMap>
#include <QMetaEnum>
#include <QSizePolicy>
#include <QStringList>

#include <utility>

// The choice lists of the size policy and locale managers: the size policy names in enumerator
// order, and the offered languages with their countries, sorted by display name. Built once per
// process; the positions in the lists are the enum indices of the managers' components.
class QtEnumListProvider {
public:
    // The process-wide lists, built on first use (thread-safe).
    static const QtEnumListProvider& instance();

    QStringList policyNames() const { return policyNames_; }
    // -1 for a policy that is not in the enumerator.
    int policyIndex(QSizePolicy::Policy policy) const;
    QSizePolicy::Policy policyAt(int index) const;

    QStringList languageNames() const { return languageNames_; }
    // Empty for a language that is not offered.
    QStringList countryNames(QLocale::Language language) const;
    // (-1, -1) for a language that is not offered; (language index, -1) for a country not
    // listed with it.
    std::pair<int, int> localeIndices(QLocale::Language language, QLocale::Country country) const;
    // QLocale::C for an index outside the languages, QLocale::AnyCountry for one outside the
    // language's countries.
    std::pair<QLocale::Language, QLocale::Country> localeAt(int languageIndex, int countryIndex) const;

private:
    QtEnumListProvider();
    void initLocale();

    QMetaEnum policyEnum_;
    QStringList policyNames_;
    QStringList languageNames_;
    QMap<QLocale::Language, QStringList> countryNames_;
    QMap<int, QLocale::Language> indexToLanguage_;
    QMap<QLocale::Language, int> languageToIndex_;
    QMap<int, QMap<int, QLocale::Country>> indexToCountry_;
    QMap<QLocale::Language, QMap<QLocale::Country, int>> countryToIndex_;
};
