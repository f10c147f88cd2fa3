// The web page: one HTML file with its CSS and JavaScript (src/server/
// page.html), compiled into the program so that nothing is served from
// disk and nothing is fetched from elsewhere.
#ifndef QB_SERVER_PAGE_H_
#define QB_SERVER_PAGE_H_

#include <string_view>

namespace qb {

std::string_view pageHtml();

}  // namespace qb

#endif  // QB_SERVER_PAGE_H_
