// The fixed parts of the HTML report: the head with its style sheet and its
// content security policy, the script that filters the rows (by status, by
// kind of class and by text, all kept in the page address's fragment), and the status badges
// whose colours the style sheet defines. The page needs nothing from outside:
// the policy lets it load nothing, and runs only the script carrying the
// page's nonce, so even text that slipped past the escaping could not run.
#pragma once

#include <string>
#include <string_view>

class CHtmlReportPage {
public:
    // A fresh random nonce for one page's script.
    static std::string NewNonce();

    // From the doctype to the opening of the body.
    static void AppendHead(std::string_view title, const std::string& nonce, std::string* html);

    // The script, then the end of the page.
    static void AppendFoot(const std::string& nonce, std::string* html);

    // The style class of a status ("st-crashed"), or of any other text.
    static std::string StatusClass(std::string_view status);

    // A status as a coloured badge.
    static void AppendStatusBadge(std::string_view status, std::string* html);
};
