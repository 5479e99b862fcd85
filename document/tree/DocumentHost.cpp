/*
 * Keeps host and link pointing at each other, and looks up an element's host and options through
 * its document, with null at any step giving null.
 */
#include "document/tree/DocumentHost.h"

#include <algorithm>

#include "document/tree/Element.h"
#include "document/tree/ElementEnvironment.h"

DocumentHost::~DocumentHost() {
    // Clears the pointer directly, since `reset` would erase from `links_` while this loop walks
    // it.
    for (HostLink* link : links_) link->host_ = nullptr;
}

void HostLink::reset(DocumentHost* host) {
    if (host_ == host) return;
    if (host_) {
        auto& links = host_->links_;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    host_ = host;
    if (host_) host_->links_.push_back(this);
}

DocumentHost* hostOf(Element* element) {
    ElementDocument* document = element ? element->document() : nullptr;
    return document ? document->host() : nullptr;
}

const KOptions* optionsOf(Element* element) {
    DocumentHost* host = hostOf(element);
    return host ? host->options() : nullptr;
}
