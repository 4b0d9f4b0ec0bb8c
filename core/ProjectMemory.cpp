#include "Project.h"

#include "ProjectInternal.h"

namespace Marlovex {

bool Project::upsertTm(const QString& source, const QString& targetLanguage, const QString& target)
{
    tmCache.remove(targetLanguage);
    return run(QStringLiteral("INSERT INTO tm(src_lang,tgt_lang,source,target,updated_at) VALUES(?,?,?,?,?) "
                              "ON CONFLICT(src_lang,tgt_lang,source) DO UPDATE SET target=excluded.target, "
                              "updated_at=excluded.updated_at"),
               {sourceLanguage, targetLanguage, source, target, ProjectInternal::nowText()});
}

} // namespace Marlovex
