/*
 * Builds a reply by moving the caller's body and content type strings into it.
 */
#include "web/http_server.hpp"

namespace gmecm::web {

Reply Reply::Text(int status, std::string body, std::string content_type) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(content_type);
  return reply;
}

}  // namespace gmecm::web
