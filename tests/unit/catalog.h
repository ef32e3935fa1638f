// The program's texts in one language for a test: the catalog the build compiled, as the program reads it.
#pragma once

#include <gtest/gtest.h>
#include <wx/translation.h>

#include "core/support/resources.h"

/// While it lives, translations go through the catalog that the build compiled for `lang`
/// (BUILD_DIR/<lang>/LC_MESSAGES/qvlang.mo, with the plural rule of its header); "en" means no catalog, the
/// program's own texts. The test's program has no translations of its own, and none afterwards.
class CatalogLanguage
{
public:
    explicit CatalogLanguage(const wxString& lang)
    {
        auto* translations = new wxTranslations;
        if (lang != "en")
        {
            translations->SetLoader(new BuiltCatalogLoader(lang));
            translations->SetLanguage(lang);
            EXPECT_TRUE(translations->AddCatalog(CATALOG_NAME, wxLANGUAGE_UNKNOWN))
                << "no catalog for " << lang << " in " << BUILD_DIR;
        }
        wxTranslations::Set(translations);
    }
    ~CatalogLanguage() { wxTranslations::Set(nullptr); }
    CatalogLanguage(const CatalogLanguage&) = delete;
    CatalogLanguage& operator=(const CatalogLanguage&) = delete;

private:
    /// The one catalog file of the build tree, whatever the environment's languages.
    class BuiltCatalogLoader : public wxTranslationsLoader
    {
    public:
        explicit BuiltCatalogLoader(const wxString& lang) : m_lang(lang) {}
        wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override
        {
            // The library asks for "de.<encoding>" first: there is no such catalog.
            if (lang != m_lang)
                return nullptr;
            return wxMsgCatalog::CreateFromFile(
                wxString(BUILD_DIR) + "/" + lang + "/LC_MESSAGES/" + domain + ".mo", domain);
        }
        wxArrayString GetAvailableTranslations(const wxString& domain) const override
        {
            wxArrayString languages;
            languages.Add(m_lang);
            return languages;
        }

    private:
        wxString m_lang;
    };
};
