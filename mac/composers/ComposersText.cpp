#include "composers/ComposersText.h"

using namespace Qt::StringLiterals;

namespace ComposersText {

QString noClient() { return u"No client"_s; }
QString noProject() { return u"No project"_s; }
QString selectClient() { return u"Select client"_s; }
QString selectProject() { return u"Select project"_s; }
QString createNewClient() { return u"Create New Client…"_s; }
QString createNewProject() { return u"Create New Project…"_s; }
QString newClientTitle() { return u"New Client"_s; }
QString clientNameLabel() { return u"Client Name"_s; }
QString clientNamePlaceholder() { return u"e.g. Client or studio name"_s; }
QString contactNameLabel() { return u"Contact Name (optional)"_s; }
QString contactNamePlaceholder() { return u"e.g. Main contact's name"_s; }
QString newProjectTitle() { return u"New Project"_s; }
QString projectNameLabel() { return u"Project Name"_s; }
QString projectNamePlaceholder() { return u"e.g. Brand Refresh 2026"_s; }
QString create() { return u"Create"_s; }

QString duplicateClient(const QString& name)
{
    return u"A client named “"_s + name + u"” already exists. Choose it from the list, or use another name."_s;
}

} // namespace ComposersText
