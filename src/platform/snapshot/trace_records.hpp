#pragma once

// How a snapshot holds each record of a host trace: its keys, their kinds and meanings, and the
// names of its enumerations (record_fields.hpp reads, writes and documents them).

#include "platform/device.hpp"
#include "platform/running_code.hpp"
#include "platform/snapshot/record_fields.hpp"

namespace tarnwick::snapshot_records {

const Description<Account>& accountRecord();
const Description<AccessConfiguration>& accessRecord();
const Description<GroupMember>& groupMemberRecord();
const Description<SetIdProgram>& setIdProgramRecord();
const Description<PersistenceEntry>& startUpEntryRecord();
const Description<DeviceFolderStray>& strayRecord();
const Description<BootSetting>& bootSettingRecord();
const Description<TrustedCertificate>& certificateRecord();
const Description<LoaderFolder>& loaderFolderRecord();
const Description<KernelIntegrity>& kernelIntegrityRecord();
const Description<PackagedCodeIntegrity>& packagedCodeRecord();
const Description<Mount>& mountRecord();
const Description<NetworkInterface>& interfaceRecord();
const Description<ConnectedSocket>& connectionRecord();
// The sockets that processes hold: their holders are recorded beside each (trace_table.cpp).
const Description<ListeningSocket>& listeningSocketRecord();
const Description<PacketSocket>& packetSocketRecord();
const Description<RawSocket>& rawSocketRecord();
const Description<HiddenSocket>& hiddenSocketRecord();
const Description<RestlessProgram>& restlessProgramRecord();

// What a process's entry records of it: where its program came from (and each file it maps as
// code), what it shows of itself, and the packaged programs its names name.
const Description<Provenance>& provenanceRecord();
const Description<ProcessTraces>& processTracesRecord();
const Description<NamedProgram>& namedProgramRecord();

// The names the snapshot gives the values of each enumeration.
Names<Account::Password> passwordNames();

}  // namespace tarnwick::snapshot_records
