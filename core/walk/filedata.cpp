#include "core/walk/filedata.h"

CFileData::CFileData() : m_pTree(nullptr), m_dwAttributes(0), m_ullSize(0) {}

CFileData::CFileData(const wxString& strPath, const platform::DirSearch& entry)
    : m_strPath(strPath), m_pTree(nullptr), m_dwAttributes(INVALID_FILE_ATTRIBUTES), m_ullSize(0)
{
    platform::FileInfo info;
    if (entry.GetInfo(info))
        Assign(info);
}

CFileData::CFileData(const wxString& strPath)
    : m_strPath(strPath), m_pTree(nullptr), m_dwAttributes(0), m_ullSize(0)
{
}

void CFileData::Assign(const platform::FileInfo& info)
{
    m_dwAttributes = info.attributes;
    m_dtCreation = info.creation;
    m_dtAccess = info.access;
    m_dtModification = info.modification;
    m_ullSize = info.size;
}

bool CFileData::InitFromPath(const wxString& strPath)
{
    platform::FileInfo info;
    if (platform::IsReadable(strPath) && platform::GetFileInfo(strPath, info))
    {
        m_strPath = strPath;
        Assign(info);
        return true;
    }
    m_strPath.clear();
    m_dtCreation = wxInvalidDateTime;
    m_dtAccess = wxInvalidDateTime;
    m_dtModification = wxInvalidDateTime;
    return false;
}

void CFileData::UpdateTimes(const wxDateTime* pdtCreation, const wxDateTime* pdtAccess,
                            const wxDateTime* pdtModification)
{
    if (pdtCreation)
        m_dtCreation = *pdtCreation;
    if (pdtAccess)
        m_dtAccess = *pdtAccess;
    if (pdtModification)
        m_dtModification = *pdtModification;
}

void CFileArray::DeleteAll()
{
    for (size_t i = 0; i < GetCount(); ++i)
        delete Item(i);
    Clear();
    m_trees.clear();
}

const platform::Tree* CFileArray::AddTree(std::unique_ptr<platform::Tree> pTree)
{
    m_trees.push_back(std::move(pTree));
    return m_trees.back().get();
}
