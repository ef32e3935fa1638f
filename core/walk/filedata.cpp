#include "core/walk/filedata.h"

#include <algorithm>

#include "core/touch/touchfile.h"

CFileData::CFileData() : m_ullSize(0), m_dwAttributes(0) {}

CFileData::~CFileData()
{
    if (m_pFolder && m_pFolder->bOwnedByRecord)
        delete m_pFolder;
}

CFileData::CFileData(CFileData&& other) noexcept
    : m_dtCreation(other.m_dtCreation), m_dtAccess(other.m_dtAccess),
      m_dtModification(other.m_dtModification), m_ullSize(other.m_ullSize), m_id(other.m_id),
      m_dwAttributes(other.m_dwAttributes), m_nNameAt(other.m_nNameAt), m_pFolder(other.m_pFolder),
      m_bRepeat(other.m_bRepeat), m_runState(other.m_runState)
{
    if (m_pFolder && m_pFolder->bOwnedByRecord)
        other.m_pFolder = nullptr;
}

CFileData& CFileData::operator=(CFileData&& other) noexcept
{
    if (this == &other)
        return *this;
    if (m_pFolder && m_pFolder->bOwnedByRecord)
        delete m_pFolder;
    m_dtCreation = other.m_dtCreation;
    m_dtAccess = other.m_dtAccess;
    m_dtModification = other.m_dtModification;
    m_ullSize = other.m_ullSize;
    m_id = other.m_id;
    m_dwAttributes = other.m_dwAttributes;
    m_nNameAt = other.m_nNameAt;
    m_pFolder = other.m_pFolder;
    m_bRepeat = other.m_bRepeat;
    m_runState = other.m_runState;
    if (m_pFolder && m_pFolder->bOwnedByRecord)
        other.m_pFolder = nullptr;
    return *this;
}

void CFileData::Assign(const platform::FileInfo& info)
{
    m_dwAttributes = info.attributes;
    m_dtCreation = info.creation;
    m_dtAccess = info.access;
    m_dtModification = info.modification;
    m_ullSize = info.size;
    m_id = info.id;
}

bool CFileData::InitFromPath(const wxString& strPath)
{
    platform::FileInfo info;
    if (platform::IsReadable(strPath) && platform::GetFileInfo(strPath, info))
    {
        if (m_pFolder && m_pFolder->bOwnedByRecord)
            delete m_pFolder;
        auto* pFolder = new CFileFolder;
        pFolder->strPath = strPath;
        pFolder->names = platform::ToNative(strPath);
        pFolder->names += '\0';
        pFolder->bOwnedByRecord = true;
        m_pFolder = pFolder;
        m_nNameAt = 0;
        Assign(info);
        return true;
    }
    if (m_pFolder && m_pFolder->bOwnedByRecord)
        delete m_pFolder;
    m_pFolder = nullptr;
    m_dtCreation = wxInvalidDateTime;
    m_dtAccess = wxInvalidDateTime;
    m_dtModification = wxInvalidDateTime;
    return false;
}

wxString CFileData::GetPath() const
{
    if (!m_pFolder)
        return wxString();
    if (!m_pFolder->pTree)
        return m_pFolder->strPath;
    wxString strPath = m_pFolder->strPath;
    if (strPath.empty() || strPath.Last() != platform::kNativeSeparator)
        strPath += platform::kNativeSeparator;
    strPath += platform::FromNative(GetName());
    return strPath;
}

const platform::NativeChar* CFileData::GetName() const
{
    return m_pFolder ? m_pFolder->names.data() + m_nNameAt : platform::kEmptyName;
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

CFileBlockWriter::CFileBlockWriter(const wxString& strPath, const platform::NativeString& rel,
                                   const platform::Tree* pTree)
    : m_pBlock(std::make_unique<CFileBlock>())
{
    m_pBlock->folder.strPath = strPath;
    m_pBlock->folder.rel = rel;
    m_pBlock->folder.pTree = pTree;
}

CFileData& CFileBlockWriter::Add(const platform::NativeChar* name)
{
    CFileFolder& folder = m_pBlock->folder;
    m_pBlock->records.emplace_back();
    CFileData& record = m_pBlock->records.back();
    record.m_pFolder = &folder;
    record.m_nNameAt = static_cast<uint32_t>(folder.names.size());
    folder.names.append(name);
    folder.names += '\0';
    return record;
}

std::unique_ptr<CFileBlock> CFileBlockWriter::Take()
{
    m_pBlock->records.shrink_to_fit();
    m_pBlock->folder.names.shrink_to_fit();
    return std::move(m_pBlock);
}

CFileData* CFileArray::operator[](size_t index) const
{
    // The last block that starts at or before the index.
    const Storage& s = *m_pStorage;
    const auto it = std::upper_bound(s.starts.begin(), s.starts.end(), index);
    const size_t nBlock = static_cast<size_t>(it - s.starts.begin()) - 1;
    return &s.blocks[nBlock]->records[index - s.starts[nBlock]];
}

void CFileArray::Add(CFileData* pRecord)
{
    // The record's own folder becomes its block's.
    auto pBlock = std::make_unique<CFileBlock>();
    if (pRecord->m_pFolder && pRecord->m_pFolder->bOwnedByRecord)
    {
        pBlock->folder = std::move(*const_cast<CFileFolder*>(pRecord->m_pFolder));
        pBlock->folder.bOwnedByRecord = false;
        delete pRecord->m_pFolder;
        pRecord->m_pFolder = &pBlock->folder;
    }
    pBlock->records.push_back(std::move(*pRecord));
    delete pRecord;
    AddBlock(std::move(pBlock));
}

void CFileArray::AddBlock(std::unique_ptr<CFileBlock> pBlock)
{
    if (!pBlock || pBlock->records.empty())
        return;
    Storage& s = *m_pStorage;
    s.starts.push_back(s.nCount);
    s.nCount += pBlock->records.size();
    s.blocks.push_back(std::move(pBlock));
}

void CFileArray::DeleteAll()
{
    if (m_pStorage.use_count() > 1)
        m_pStorage = std::make_shared<Storage>();
    else
        *m_pStorage = Storage();
}

const platform::Tree* CFileArray::AddTree(std::unique_ptr<platform::Tree> pTree)
{
    m_pStorage->trees.push_back(std::move(pTree));
    return m_pStorage->trees.back().get();
}

size_t CFileArray::GetMemoryUsed() const
{
    const Storage& s = *m_pStorage;
    size_t nBytes = s.blocks.capacity() * sizeof(s.blocks[0]) + s.starts.capacity() * sizeof(size_t);
    for (const auto& pBlock : s.blocks)
    {
        nBytes += sizeof(CFileBlock) + pBlock->records.capacity() * sizeof(CFileData) +
                  pBlock->folder.names.capacity() + pBlock->folder.rel.capacity() +
                  pBlock->folder.strPath.length() * sizeof(wxChar);
    }
    return nBytes;
}

CFileArray::const_iterator CFileArray::IteratorAt(size_t index) const
{
    const Storage& s = *m_pStorage;
    if (index >= s.nCount)
        return end();
    const auto it = std::upper_bound(s.starts.begin(), s.starts.end(), index);
    const size_t nBlock = static_cast<size_t>(it - s.starts.begin()) - 1;
    return const_iterator(this, nBlock, index - s.starts[nBlock]);
}

void CFileArray::MarkRepeats()
{
    CFileIdSet seen;
    for (const auto& pBlock : m_pStorage->blocks)
        for (CFileData& record : pBlock->records)
            record.m_bRepeat = record.m_id.IsSet() && !seen.Insert(record.m_id);
}

CFileData* CFileArray::const_iterator::operator*() const
{
    return &m_pList->m_pStorage->blocks[m_nBlock]->records[m_nRecord];
}

CFileArray::const_iterator& CFileArray::const_iterator::operator++()
{
    if (++m_nRecord >= m_pList->m_pStorage->blocks[m_nBlock]->records.size())
    {
        ++m_nBlock;
        m_nRecord = 0;
    }
    return *this;
}
