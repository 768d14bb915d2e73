#pragma once
// What scripts and the engine do with downloads beyond their own operations: the asset bundle a
// download brought, a coroutine's wait for a download, and the installation of the download
// transport and the coroutine hooks through which the lower libraries reach the downloads made here.

class AssetBundle;
class Object;
class WWW;

typedef int (*DelayedCallback)(Object* object, void* userData);
typedef int (*DelayedCallCleanup)(void* userData);

// The asset bundle made from a download, or null. A cached download waits for its bundle; a plain
// one must have its data ready (CheckDataReady logs why not), is waited for, and answers through its
// bundle stream. Main thread.
AssetBundle* GetWWWAssetBundle(WWW& download);

// Makes a waiting coroutine continue once the download is done: retains the download and polls it
// once per frame through a repeating delayed call of the object (WWWWaitRecord::Poll); when it is
// done the poll calls continuation(object, userData) and removes itself, which releases the download
// and runs cleanup(userData). Main thread.
void WaitForWWW(WWW& download, DelayedCallback continuation, Object& object, void* userData, DelayedCallCleanup cleanup);
// The poll's delayed-call function (stopping a behaviour's coroutines cancels its polls by it).
int PollWWWWait(Object* object, void* userData);

// Installs the download transport (WWWCurl, WWWCached) and the coroutine hooks; the uninstall puts
// the empty ones back.
void InstallWWWFunctions();
void UninstallWWWFunctions();
