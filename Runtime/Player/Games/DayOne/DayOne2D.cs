// A 2D game's player as a game's author writes it on day one: a sprite that runs and jumps on a 2D
// body, checks the ground with an overlap circle against the ground layers, flips to face its way,
// picks up coins by overlap and tints itself while hurt.
using ZanthEngine;

[RequireComponent(typeof(Rigidbody2D))]
public class DayOne2D : MonoBehaviour
{
    public float runSpeed = 5f;
    public float jumpSpeed = 9f;
    public Vector2 groundCheckOffset = new Vector2(0f, -0.55f);
    public float groundCheckRadius = 0.2f;
    public LayerMask groundLayers;
    public LayerMask coinLayers;
    public Color hurtColor = Color.red;
    public float hurtSeconds = 0.5f;

    public int coins;
    public bool grounded;

    Rigidbody2D m_Body;
    SpriteRenderer m_Sprite;
    float m_HurtUntil;

    void Awake()
    {
        m_Body = GetComponent<Rigidbody2D>();
        m_Sprite = GetComponent<SpriteRenderer>();
        if (groundLayers.value == 0)
            groundLayers = LayerMask.GetMask("Default");
    }

    void Update()
    {
        Vector2 position = transform.position;
        grounded = Physics2D.OverlapCircle(position + groundCheckOffset, groundCheckRadius, groundLayers) != null;
        float input = Input.GetAxisRaw("Horizontal");
        Vector2 v = m_Body.velocity;
        v.x = input * runSpeed;
        if (grounded && Input.GetButtonDown("Jump"))
            v.y = jumpSpeed;
        m_Body.velocity = v;
        if (input != 0f)
        {
            Vector3 scale = transform.localScale;
            scale.x = Mathf.Abs(scale.x) * Mathf.Sign(input);
            transform.localScale = scale;
        }
        Collider2D coin = Physics2D.OverlapCircle(position, 0.5f, coinLayers);
        if (coin != null)
        {
            ++coins;
            Destroy(coin.gameObject);
        }
        if (m_Sprite != null)
        {
            float t = Mathf.Clamp01((m_HurtUntil - Time.time) / hurtSeconds);
            m_Sprite.color = Color.Lerp(Color.white, hurtColor, t);
        }
    }

    public void Hurt(Vector2 from)
    {
        m_HurtUntil = Time.time + hurtSeconds;
        Vector2 away = ((Vector2)transform.position - from).normalized;
        m_Body.velocity = away * jumpSpeed * 0.5f + Vector2.up * 2f;
    }

    void OnTriggerEnter2D(Collider2D other)
    {
        if (other.CompareTag("Enemy"))
            Hurt(other.transform.position);
    }
}
