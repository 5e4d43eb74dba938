#include "Platform/PreferenceDomains.h"

#include "Base/Json.h"
#include "Platform/UserDefaults.h"

namespace {

// A domain read and written through the facility, as a user-defaults suite does.
class PreferenceSuite final : public UserDefaults {
public:
    PreferenceSuite(PreferenceDomains& domains, QString domain) : m_domains(domains), m_domain(std::move(domain)) { }

    std::optional<Json> object(const QString& key) const override { return m_domains.value(m_domain, key); }
    void set(const QString& key, const Json& value) override { m_domains.setValue(m_domain, key, value); }
    void remove(const QString& key) override { m_domains.setValue(m_domain, key, std::nullopt); }
    QStringList keys() const override { return {}; }
    bool flush() override { return m_domains.synchronize(m_domain); }

private:
    PreferenceDomains& m_domains;
    const QString m_domain;
};

}  // namespace

std::unique_ptr<UserDefaults> PreferenceDomains::openSuite(const QString& domain)
{
    if (!canOpenSuite(domain)) return nullptr;
    return std::make_unique<PreferenceSuite>(*this, domain);
}

std::optional<Json> PreferenceDomains::standardValue(const UserDefaults& own, const QString& key) const
{
    if (auto mine = own.object(key)) return mine;
    return value(globalDomain(), key);
}
