// The cluster rendering game: two players of a build with cluster rendering on 127.0.0.1, the
// master started with "-server 1 *:PORT *:* 30000", the slave with
// "-client 3 127.0.0.1:PORT *:* 30000". Each seeds the global random generator differently at its
// start (the master 12345, the slave 999) and draws one whole number in [0, 1000000) in every
// frame's Update; at its fifth Update each says what it drew, its role and its node index. The
// slave then quits; the master quits at its tenth Update. The slave's second Update takes 2.5 s, as
// a frame of a loaded machine may: longer than the master would wait for an acknowledgement by
// default, by more than any frame of the master's own on such a machine, so that a master left at
// the default drops the slave every time.
using System.Threading;
using ZanthEngine;

public class ClusterGame : ModuleGame
{
    const int kReportUpdate = 5;
    const int kMasterUpdates = 10;
    const int kSlowSlaveUpdate = 2;
    const int kSlowSlaveFrameMs = 2500;

    int m_Updates;

    void Start()
    {
        Random.InitState(ClusterNetwork.isMasterOfCluster ? 12345 : 999);
    }

    void Update()
    {
        ++m_Updates;
        int drawn = Random.Range(0, 1000000);
        if (m_Updates == kSlowSlaveUpdate && !ClusterNetwork.isMasterOfCluster)
            Thread.Sleep(kSlowSlaveFrameMs);
        if (m_Updates == kReportUpdate)
        {
            string role = ClusterNetwork.isMasterOfCluster ? "master" : "slave";
            Say(role + " drew at update " + m_Updates + " " + drawn + " node " + ClusterNetwork.nodeIndex + " disconnected " +
                (ClusterNetwork.isDisconnected ? 1 : 0));
            if (!ClusterNetwork.isMasterOfCluster)
                Finish();
        }
        if (m_Updates == kMasterUpdates)
            Finish();
    }
}
