// A top-down shooter as a game's author writes it on day one: the ship turns towards the aim and
// moves on the ground plane, fires bullets cloned from a prefab (kept inactive, so each clone is
// switched on), and the bullets fly straight and are destroyed after a while; enemies chase the
// ship and die when a bullet comes near.
using System.Collections.Generic;
using ZanthEngine;

public class DayOneBullet : MonoBehaviour
{
    public float speed = 20f;
    public float lifetime = 2f;

    void Start()
    {
        Destroy(gameObject, lifetime);
    }

    void Update()
    {
        transform.Translate(Vector3.forward * speed * Time.deltaTime);
    }
}

public class DayOneEnemy : MonoBehaviour
{
    public Transform chased;
    public float speed = 3f;
    public float turnDegreesPerSecond = 180f;

    void Update()
    {
        if (chased == null)
            return;
        Vector3 toShip = chased.position - transform.position;
        toShip.y = 0f;
        if (toShip == Vector3.zero)
            return;
        Quaternion facing = Quaternion.LookRotation(toShip);
        transform.rotation = Quaternion.RotateTowards(transform.rotation, facing, turnDegreesPerSecond * Time.deltaTime);
        transform.position = Vector3.MoveTowards(transform.position, chased.position, speed * Time.deltaTime);
    }
}

public class DayOneShooter : MonoBehaviour
{
    public DayOneBullet bulletPrefab;
    public DayOneEnemy enemyPrefab;
    public float moveSpeed = 6f;
    public float fireInterval = 0.25f;
    public float hitRadius = 0.75f;
    public int enemiesAtStart = 4;
    public Vector3 aim = Vector3.forward;

    public int score;
    public readonly List<DayOneEnemy> enemies = new List<DayOneEnemy>();
    float m_NextShot;

    void Start()
    {
        for (int i = 0; i < enemiesAtStart; ++i)
        {
            float angle = i * 360f / enemiesAtStart;
            Vector3 at = Quaternion.Euler(0f, angle, 0f) * Vector3.forward * 12f;
            DayOneEnemy enemy = Instantiate(enemyPrefab, at, Quaternion.identity);
            enemy.gameObject.SetActive(true);
            enemy.chased = transform;
            enemy.name = "Enemy " + i;
            enemies.Add(enemy);
        }
    }

    public DayOneBullet Fire()
    {
        Vector3 muzzle = transform.position + transform.forward * 0.5f;
        m_NextShot = Time.time + fireInterval;
        DayOneBullet bullet = Instantiate(bulletPrefab, muzzle, transform.rotation);
        bullet.gameObject.SetActive(true);
        return bullet;
    }

    void Update()
    {
        Vector3 move = new Vector3(Input.GetAxis("Horizontal"), 0f, Input.GetAxis("Vertical"));
        transform.Translate(Vector3.ClampMagnitude(move, 1f) * moveSpeed * Time.deltaTime, Space.World);
        if (aim.sqrMagnitude > 0f)
            transform.rotation = Quaternion.LookRotation(Vector3.ProjectOnPlane(aim, Vector3.up));
        if ((Input.GetMouseButton(0) || aim != Vector3.zero) && Time.time >= m_NextShot)
            Fire();
        foreach (DayOneBullet bullet in FindObjectsOfType<DayOneBullet>())
        {
            for (int i = enemies.Count - 1; i >= 0; --i)
            {
                if (Vector3.Distance(bullet.transform.position, enemies[i].transform.position) > hitRadius)
                    continue;
                Destroy(enemies[i].gameObject);
                Destroy(bullet.gameObject);
                enemies.RemoveAt(i);
                score += 100;
                break;
            }
        }
    }
}
