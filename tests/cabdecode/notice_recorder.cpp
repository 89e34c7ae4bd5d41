// notice_recorder.cpp: the scripted notification callback and block hook.
#include "notice_recorder.h"

#include <cstring>

// Notify and Hook find the recorder again through the user value, so this must be passed as that
// value; with withHook false no hook is given and hooks stays empty.
int NoticeRecorder::Extract(CabDecoder* decoder, const char* name, const char* dir, bool withHook) {
    return CabDecoderExtract(decoder, name, dir, Notify, withHook ? Hook : nullptr, this);
}

std::vector<int32_t> NoticeRecorder::Types() const {
    std::vector<int32_t> types;
    for (const RecordedNotice& n : notices) types.push_back(n.type);
    return types;
}

int NoticeRecorder::Count(int32_t type) const {
    int n = 0;
    // The comparison adds 1 for each notice of the type and 0 for the others.
    for (const RecordedNotice& notice : notices) n += notice.type == type;
    return n;
}

const RecordedNotice* NoticeRecorder::Last(int32_t type) const {
    // The walk runs from the back, so the latest notice of the type is returned. The pointer
    // points into notices and is no longer valid once a later push_back makes the vector grow.
    for (auto it = notices.rbegin(); it != notices.rend(); ++it)
        if (it->type == type) return &*it;
    return nullptr;
}

std::vector<std::string> NoticeRecorder::NamesOf(int32_t type) const {
    std::vector<std::string> names;
    for (const RecordedNotice& n : notices)
        if (n.type == type) names.push_back(n.text1);
    return names;
}

// The answers are tried in a fixed order: intercept, then the scripted abort, then the default for
// the type. An intercept that returns true overrides everything else.
int32_t NoticeRecorder::Answer(int32_t type, CabNotice* notice) {
    int32_t answer = 0;
    if (intercept && intercept(type, notice, &answer)) return answer;
    // Notify has already pushed the current notice, so Count includes it. With abortOccurrence 1,
    // the first notice of abortType is answered -1.
    if (type == abortType && Count(type) == abortOccurrence) return -1;
    switch (type) {
        case NoticeOpenOutput:
            // A declined name is answered 0 and no file is opened, so HasOutput stays false for
            // it.
            if (declined.count(notice->text1)) return 0;
            return io_.OpenOutput(std::string("out/") + notice->text1);
        case NoticeCloseOutput:
            // Only answer 1 makes the recorder close the handle. With any other closeAnswer the
            // MemoryIo handle is left open.
            if (closeAnswer == 1) io_.CloseOutput(notice->handle);
            return closeAnswer;
        case NoticeNextCabinet:
            // The count includes the current request. With maxNextCabinet 8, requests 1 to 8 go on
            // and the 9th gets -1.
            if (Count(NoticeNextCabinet) > maxNextCabinet) return -1;
            if (!offerNames.empty()) {
                std::string name = offerNames.front();
                offerNames.pop_front();
                // strncpy copies at most cabNameBufferBytes - 1 bytes and does not terminate a
                // name that long, so the next line always writes the terminator.
                std::strncpy(notice->text1, name.c_str(), cabNameBufferBytes - 1);
                notice->text1[cabNameBufferBytes - 1] = '\0';
            }
            // With no names left, text1 keeps what the decoder put there and the answer is still
            // 0.
            return 0;
        default: return 0;
    }
}

int32_t NoticeRecorder::Notify(int32_t type, CabNotice* notice) {
    // The user value is taken to be the recorder that Extract passed.
    NoticeRecorder* self = static_cast<NoticeRecorder*>(notice->user);
    RecordedNotice r;
    r.type = type;
    r.size = notice->size;
    // Null text fields are stored as "(null)", so a std::string is never built from a null
    // pointer.
    r.text1 = notice->text1 ? notice->text1 : "(null)";
    r.text2 = notice->text2 ? notice->text2 : "(null)";
    r.text3 = notice->text3 ? notice->text3 : "(null)";
    r.user = notice->user;
    r.handle = notice->handle;
    r.date = notice->date;
    r.time = notice->time;
    r.attributes = notice->attributes;
    r.setId = notice->setId;
    r.cabinetIndex = notice->cabinetIndex;
    r.error = notice->error;
    r.answer = 0;
    // The notice is pushed before Answer runs, so Count and Last already see it. Its answer is
    // filled in afterwards through back(), because Answer pushes no notices.
    self->notices.push_back(r);
    int32_t answer = self->Answer(type, notice);
    self->notices.back().answer = answer;
    return answer;
}

int32_t NoticeRecorder::Hook(CabHookRecord* record) {
    NoticeRecorder* self = static_cast<NoticeRecorder*>(record->user);
    RecordedHook h;
    h.kind = record->kind;
    h.user = record->user;
    // reserveNull tells a null reserve pointer apart from an empty one. Both leave reserve empty.
    h.reserveNull = record->reserve == nullptr;
    if (record->reserve) h.reserve.assign(record->reserve, record->reserve + record->reserveSize);
    h.reserveSize = record->reserveSize;
    h.setId = record->setId;
    h.cabinetIndex = record->cabinetIndex;
    h.folderIndex = record->folderIndex;
    h.dataSize = record->dataSize;
    h.split = record->split;
    h.partOffset = record->partOffset;
    // Data is copied only for data-block calls that carry a data pointer, and only the bytes from
    // partOffset up to dataSize.
    if (record->kind == HookDataBlock && record->data)
        h.data.assign(record->data, record->data + (record->dataSize - record->partOffset));
    self->hooks.push_back(h);
    int calls = 0;
    // The count includes the record just pushed, so hookAbortOccurrence 1 aborts the first hook
    // call of hookAbortKind.
    for (const RecordedHook& earlier : self->hooks) calls += earlier.kind == record->kind;
    if (record->kind == self->hookAbortKind && calls == self->hookAbortOccurrence) return -1;
    return 0;
}
